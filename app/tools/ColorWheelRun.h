#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

// The filter wheel's wait dialog: shown, not modal, while the wheel turns.
class TColorWheelRun : public QWidget {
    Q_OBJECT

  public:
    explicit TColorWheelRun(QWidget* parent = nullptr);
    ~TColorWheelRun() override;

    QProgressBar* ProgressBar1;
    QLabel* Label1;
};

extern TColorWheelRun* ColorWheelRun;

// Gives the wheel its 13 seconds: 100 steps of 130 ms with the dialog's bar moving, window
// messages (and so ticks and clicks) processed between steps. The wheel is not asked whether it
// has arrived. The wait ends early, before any step, once `ended` (when given) says so: a close
// of the program must not sit behind it.
void WaitColorWheel(const std::function<bool()>& ended = {});

// True while a WaitColorWheel runs.
bool ColorWheelWaiting();
