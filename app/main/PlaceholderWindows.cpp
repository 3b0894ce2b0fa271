/*
 * Holds the global pointers to the filter wheel's wait window and the capture planner. Each
 * window's destructor clears its pointer, but only if the pointer still names that window.
 */
#include "app/main/PlaceholderWindows.h"

#include <QCheckBox>

TColorWheelRun* ColorWheelRun = nullptr;
TFormPlaner* FormPlaner = nullptr;

namespace {

template <typename Window>
void ForgetInstance(Window*& instance, Window* window) {
    // A pointer that already names a later window is left alone.
    if (instance == window) {
        instance = nullptr;
    }
}

}  // namespace

TColorWheelRun::TColorWheelRun(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("ColorWheelRun");
}
TColorWheelRun::~TColorWheelRun() {
    ForgetInstance(ColorWheelRun, this);
}

TFormPlaner::TFormPlaner(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormPlaner");
    CheckBoxDark = new QCheckBox("Capture DarkFrame", this);
    CheckBoxDark->setObjectName("CheckBoxDark");
}
TFormPlaner::~TFormPlaner() {
    ForgetInstance(FormPlaner, this);
}
