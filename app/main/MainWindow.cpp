#include "app/main/MainWindow.h"

#include <QMenuBar>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    setWindowTitle(kAppCaption);
    menuBar()->setObjectName("MainMenu1");
    resize(1280, 900);
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}
