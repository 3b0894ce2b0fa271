#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/main/MainWindow.h"

namespace {

bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "Celvix: no display found (DISPLAY and WAYLAND_DISPLAY are not set); cannot open the window.\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setStyle("Fusion");
    try {
        auto mainWindow = std::make_unique<TForm1>();
        Form1 = mainWindow.get();
        mainWindow->show();
        application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Celvix", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, "Celvix", QString());
    }
    return 0;
}
