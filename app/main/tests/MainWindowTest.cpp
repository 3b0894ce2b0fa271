/*
 * Checks that a freshly built main window carries its caption, object name and main menu bar.
 */
#include <gtest/gtest.h>

#include <QMenuBar>

#include "app/main/MainWindow.h"

TEST(MainWindow, CarriesTheProgramCaption) {
    TForm1 window;
    EXPECT_EQ(window.windowTitle(), "Celvix V3.12");
    EXPECT_EQ(window.objectName(), "Form1");
    EXPECT_NE(window.findChild<QMenuBar*>("MainMenu1"), nullptr);
}
