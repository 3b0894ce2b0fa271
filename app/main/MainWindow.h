#pragma once

#include <QMainWindow>

class QMenuBar;

// The main window.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
};

// The caption of the main window and the prefix of the captions a camera scan sets.
inline constexpr const char* kAppCaption = "Celvix V3.12";

// The one main window of the program, alive from start-up to the end of the message loop.
extern TForm1* Form1;
