// The histogram group's automatic stretch: the rule list and its AUTO button.
#include <QComboBox>
#include <QPushButton>

#include "app/main/MainWindow.h"
#include "app/view/AutoStretch.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/TrackBar.h"

void TForm1::ConnectAutoStretchHandlers() {
    using celvix::handlers::Connect;
    Connect(ButtonAutoStretch, &QPushButton::clicked, this, &TForm1::ButtonAutoStretchClick);
    // A choice of the user's; an index set from code (the settings at start) applies nothing.
    Connect(AutoStretchList, &QComboBox::activated, this, &TForm1::AutoStretchListChange);
}

void TForm1::AutoStretchLevels() {
    const std::optional<celvix::StretchPoints> points = celvix::AutoStretchPoints(
        state_.HistogramBins, state_.BackgroundLevel, AutoStretchList->currentIndex());
    if (!points) {
        return;
    }
    // The bars keep their own ranges (black at most 65534, white at least 1).
    TrackBarBPOS->SetPosition(points->black);
    TrackBarWPOS->SetPosition(points->white);
    ApplyBarPoints();
}

void TForm1::ButtonAutoStretchClick() {
    AutoStretchLevels();
}

void TForm1::AutoStretchListChange() {
    // Pressing AUTO; called directly, so it also works while the program holds the button disabled.
    ButtonAutoStretchClick();
}
