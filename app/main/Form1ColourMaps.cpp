// The colour maps of the LUTMAP folder: the thermal map of the density bar, the map of the
// enlarged star, and the four buttons that choose the latter.
#include <QPushButton>

#include "app/main/ColourMapFile.h"
#include "app/main/MainWindow.h"
#include "app/main/ProgramPaths.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"

namespace {

constexpr int kMapStatusPanel = 6;
const QString kMapText = "Colour map ";
const QString kReasonEnd = ": ";
const QString kMapSeparator = ", ";
const QString kReasonSeparator = "; ";

QString MapName(const QString& fileName) {
    return "LUTMAP/" + fileName;
}

// The panel's text with `map` named as not used for `reason`, once: maps that fail for the same
// reason one after the other (both at start) share the text, "Colour map <reason>: <map>, <map>",
// and those of other reasons follow after "; ". Any other text of the panel is replaced.
QString WithMapProblem(const QString& panel, const QString& reason, const QString& map) {
    QStringList texts;
    if (panel.startsWith(kMapText)) {
        texts = panel.split(kReasonSeparator);
    }
    const QString lead = kMapText + reason + kReasonEnd;
    for (const QString& text : texts) {
        if (text.mid(text.lastIndexOf(kReasonEnd) + kReasonEnd.size()).split(kMapSeparator).contains(map)) {
            return panel;
        }
    }
    for (QString& text : texts) {
        if (text.startsWith(lead)) {
            text += kMapSeparator + map;
            return texts.join(kReasonSeparator);
        }
    }
    texts.append(lead + map);
    return texts.join(kReasonSeparator);
}

}  // namespace

void TForm1::ConnectColourMapHandlers() {
    using celvix::handlers::Connect;
    Connect(ButtonLinear, &QPushButton::clicked, this, &TForm1::ButtonLinearClick);
    Connect(ButtonThermal, &QPushButton::clicked, this, &TForm1::ButtonThermalClick);
    Connect(ButtonFalse, &QPushButton::clicked, this, &TForm1::ButtonFalseClick);
    Connect(ButtonInvert, &QPushButton::clicked, this, &TForm1::ButtonInvertClick);
}

void TForm1::LoadMapInto(const QString& fileName, celvix::ColourMapTable& table) {
    const QString path = QString::fromStdString(celvix::paths::ProgramFolder()) + "/" + MapName(fileName);
    QString reason;
    const std::optional<celvix::ColourMapPicture> map = celvix::ReadColourMapFile(path, &reason);
    if (!map) {
        StatusBar1->SetPanelText(kMapStatusPanel, WithMapProblem(StatusBar1->PanelText(kMapStatusPanel),
                                                                 reason, MapName(fileName)));
        return;
    }
    table = map->table;
    Image7->SetPicture(map->picture);
}

void TForm1::LoadThermalMap(const QString& fileName) {
    LoadMapInto(fileName, state_.ThermalLUT);
}

void TForm1::LoadColorMap(const QString& fileName) {
    LoadMapInto(fileName, state_.ColorMapLUT);
}

void TForm1::ButtonLinearClick() {
    LoadColorMap("Linear.bmp");
}

void TForm1::ButtonThermalClick() {
    LoadColorMap("ThermalMAP.bmp");
}

void TForm1::ButtonFalseClick() {
    LoadColorMap("FalseColor.bmp");
}

void TForm1::ButtonInvertClick() {
    LoadColorMap("NegativeFilm.BMP");
}
