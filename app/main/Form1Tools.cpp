// The Camera Setup menu's Color Wheel items and the Planner menu.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <array>

#include "app/main/MainWindow.h"
#include "app/tools/ColorWheel.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlannerWindow.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"

namespace {

using ItemMember = QAction* TForm1::*;
constexpr std::array<ItemMember, celvix::kColorWheelSlots> kWheelItems = {
    &TForm1::NColorWheel1, &TForm1::NColorWheel2, &TForm1::NColorWheel3, &TForm1::NColorWheel4,
    &TForm1::NColorWheel5};

}  // namespace

// Builds the Color Wheel submenu under Camera Setup with one checkable item per slot, labelled 1
// to 5. The exclusive group means checking one item unchecks the others, and item 1 starts
// checked. Each item is stored in its member through kWheelItems, so the connections made in
// ConnectToolHandlers only find these members once this has run.
void TForm1::BuildToolMenus() {
    ColorWheel1 = CameraSetup->addMenu("Color Wheel");
    ColorWheel1->setObjectName("ColorWheel1");
    ColorWheel1->menuAction()->setObjectName("ColorWheel1");
    auto* group = new QActionGroup(ColorWheel1);
    group->setExclusive(true);
    for (size_t i = 0; i < kWheelItems.size(); ++i) {
        QAction* item = ColorWheel1->addAction(QString::number(i + 1));
        item->setObjectName(QString("NColorWheel%1").arg(i + 1));
        item->setCheckable(true);
        item->setChecked(i == 0);
        group->addAction(item);
        // Writes through the member pointer. For example, i = 2 stores the item labelled 3 in
        // NColorWheel3.
        this->*kWheelItems[i] = item;
    }
}

void TForm1::ConnectToolHandlers() {
    using celvix::handlers::Connect;
    Connect(NColorWheel1, &QAction::triggered, this, &TForm1::NColorWheel1Click);
    Connect(NColorWheel2, &QAction::triggered, this, &TForm1::NColorWheel2Click);
    Connect(NColorWheel3, &QAction::triggered, this, &TForm1::NColorWheel3Click);
    Connect(NColorWheel4, &QAction::triggered, this, &TForm1::NColorWheel4Click);
    Connect(NColorWheel5, &QAction::triggered, this, &TForm1::NColorWheel5Click);
    Connect(ShowPlanertable1, &QAction::triggered, this, &TForm1::ShowPlanertable1Click);
    // Availability is worked out again each time either menu opens. The items therefore follow
    // acquisition, live preview, live focus and plan state without being polled.
    connect(CameraSetup, &QMenu::aboutToShow, this, &TForm1::RefreshColorWheelMenu);
    connect(ColorWheel1, &QMenu::aboutToShow, this, &TForm1::RefreshColorWheelMenu);
}

void TForm1::NColorWheel1Click() {
    ColorWheelItemClick(1);
}
void TForm1::NColorWheel2Click() {
    ColorWheelItemClick(2);
}
void TForm1::NColorWheel3Click() {
    ColorWheelItemClick(3);
}
void TForm1::NColorWheel4Click() {
    ColorWheelItemClick(4);
}
void TForm1::NColorWheel5Click() {
    ColorWheelItemClick(5);
}

// item is 1 to 5 and becomes the zero-based slot. For example, clicking item 3 while WheelSlot is
// 0 first moves the mark back to item 1 and then sends slot 2. On Sent, WheelSlot becomes 2, item
// 3 is checked, and the menu stays disabled while WaitColorWheel runs.
void TForm1::ColorWheelItemClick(int item) {
    // The click has moved the check mark already; it shows the slot last sent, so it goes back
    // until a command is sent.
    (this->*kWheelItems[state_.WheelSlot])->setChecked(true);
    // No command goes out while the wheel may not move. The refresh disables the menu so that it
    // shows this.
    if (!ColorWheelMenuAvailable()) {
        RefreshColorWheelMenu();
        return;
    }
    const auto slot = static_cast<uint8_t>(item - 1);
    switch (celvix::SendColorWheel(state_.CameraModel, state_.CameraId, slot)) {
        case celvix::ColorWheelSend::NoWheel:
            // No wheel: nothing is shown, and the mark stays on the slot last sent.
            return;
        case celvix::ColorWheelSend::Failed:
            // The wheel has not moved: there is nothing to wait for.
            celvix::Prompts().ShowMessage(
                QString("The color wheel did not take the command for filter %1. It stays where it was.")
                    .arg(item),
                "ERROR");
            return;
        case celvix::ColorWheelSend::Sent:
            break;
    }
    state_.WheelSlot = slot;
    (this->*kWheelItems[slot])->setChecked(true);
    // Disabling the menu first stops a second click from sending while the wheel is still moving.
    // WaitColorWheel receives a test that reports a pending close.
    ShowColorWheelMenuEnabled(false);
    WaitColorWheel([this] { return closePending_; });
    RefreshColorWheelMenu();
}

// Only true with no acquisition, live preview, live focus or pending wheel wait, and no running
// plan. A planner window that does not exist counts as no plan running.
bool TForm1::ColorWheelMenuAvailable() const {
    return state_.AcquireBusy == 0 && state_.LivePreviewOn == 0 && state_.LiveFocusOn == 0 &&
           !ColorWheelWaiting() && !(FormPlaner != nullptr && FormPlaner->PlanRunning());
}

void TForm1::RefreshColorWheelMenu() {
    ShowColorWheelMenuEnabled(ColorWheelMenuAvailable());
}

void TForm1::ShowColorWheelMenuEnabled(bool enabled) {
    ColorWheel1->menuAction()->setEnabled(enabled);
    for (ItemMember item : kWheelItems) {
        (this->*item)->setEnabled(enabled);
    }
}

// Does nothing if the planner window has not been created.
void TForm1::ShowPlanertable1Click() {
    // Not modal: the main window stays usable.
    if (FormPlaner != nullptr) {
        FormPlaner->show();
        FormPlaner->raise();
        FormPlaner->activateWindow();
    }
}
