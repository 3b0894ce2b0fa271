#pragma once

#include <QWidget>

class QCheckBox;

// Windows that are created at start-up and filled in by their own work later. Each keeps its
// class and instance name; when its work comes it moves to its own files.

// The filter wheel's wait dialog.
class TColorWheelRun : public QWidget {
    Q_OBJECT

  public:
    explicit TColorWheelRun(QWidget* parent = nullptr);
    ~TColorWheelRun() override;
};

// The capture planner.
class TFormPlaner : public QWidget {
    Q_OBJECT

  public:
    explicit TFormPlaner(QWidget* parent = nullptr);
    ~TFormPlaner() override;

    // While it is checked, the captures of the models that can take dark frames keep the shutter
    // closed.
    QCheckBox* CheckBoxDark;
};

extern TColorWheelRun* ColorWheelRun;
extern TFormPlaner* FormPlaner;
