/*
 * Runs the program under a virtual clock, its device library pointed at the scripted transport,
 * with the ZEV5S-0 camera selected. SetUp sets the override and resets the script before Start;
 * TearDown destroys the program before clearing them.
 */
#pragma once

#include <QProgressBar>
#include <memory>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/main/tests/ScriptedTransport.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"

// The program in virtual time, its camera reached through the scripted transport.
class DownloadFixture : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        ASSERT_FALSE(celvix::scripted::LibraryPath().empty());
        celvix::library::SetOverride("ZEVUSB.dll", celvix::scripted::LibraryPath());
        celvix::scripted::Reset();
        program_ = Start();
        form_ = &program_->MainWindow();
        State().CameraModel = "ZEV5";
        State().CameraId = "ZEV5S-0";
    }

    void TearDown() override {
        // The program is destroyed while the override and the script are still in place.
        program_.reset();
        celvix::library::ClearOverrides();
        celvix::scripted::Reset();
    }

    celvix::AppState& State() { return program_->State(); }

    celvix::clock::VirtualTimeScope time_{1'000'000};
    std::unique_ptr<celvix::Program> program_;
    TForm1* form_ = nullptr;
};
