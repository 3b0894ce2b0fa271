/*
 * Runs a blocking wait of fixed length for the filter wheel while keeping the interface
 * responsive, and shows progress in the dialog when one exists. WaitColorWheel sleeps in steps and
 * pumps window messages between them. A depth counter, raised by a scoped marker for the whole
 * wait, lets ColorWheelWaiting report a running wait, including a nested one started from a pumped
 * message.
 */
#include "app/tools/ColorWheelRun.h"

#include <QLabel>
#include <QProgressBar>

#include "platform/widgets/EventPump.h"
#include "platform/win/Clock.h"

TColorWheelRun* ColorWheelRun = nullptr;

namespace {

constexpr int kSteps = 100;
constexpr uint32_t kStepMs = 130;
// Counts nested waits, because a message pumped during one wait may start another.
int waitDepth = 0;

struct WaitMark {
    WaitMark() { ++waitDepth; }
    ~WaitMark() { --waitDepth; }
    WaitMark(const WaitMark&) = delete;
    WaitMark& operator=(const WaitMark&) = delete;
};

}  // namespace

TColorWheelRun::TColorWheelRun(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName("ColorWheelRun");
    setWindowTitle("Color Wheel");
    setFixedSize(425, 77);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setAccessibleName("Color wheel progress");
    ProgressBar1->setGeometry(72, 24, 265, 17);
    ProgressBar1->setTextVisible(false);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->move(183, 51);
}

TColorWheelRun::~TColorWheelRun() {
    if (ColorWheelRun == this) {
        ColorWheelRun = nullptr;
    }
}

void WaitColorWheel(const std::function<bool()>& ended) {
    const WaitMark mark;
    if (ColorWheelRun != nullptr) {
        ColorWheelRun->show();
        ColorWheelRun->ProgressBar1->setMaximum(kSteps);
        ColorWheelRun->Label1->setText("Please wait the color wheel running");
        ColorWheelRun->Label1->adjustSize();
    }
    // The ended check runs before every step, so a true answer skips even the first sleep, and an
    // empty function never ends the wait early. At most 100 × 130 ms = 13,000 ms.
    for (int i = 0; i < kSteps && !(ended && ended()); ++i) {
        if (ColorWheelRun != nullptr) {
            ColorWheelRun->ProgressBar1->setValue(i);
        }
        Sleep(kStepMs);
        // Pumping here lets clicks and timers run, which is what lets `ended` change its answer.
        celvix::ProcessMessages();
    }
    if (ColorWheelRun != nullptr) {
        ColorWheelRun->close();
    }
}

bool ColorWheelWaiting() {
    return waitDepth > 0;
}
