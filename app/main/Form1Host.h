/*
 * Adapts the main window to the acquisition Host interface, with one override for each request the
 * acquisition Road makes. It holds only a reference to the form. The live routines make one on the
 * stack for each run and hand it to Road.
 */
#pragma once

// The main window as the host of the acquisition road: its bars, progress bars, status bar,
// timer, event pump, download hand-off and panes.

#include "app/main/Acquisition.h"

class TForm1;

class Form1Host final : public celvix::acquisition::Host {
  public:
    // Binds to the form without copying it, so this host must not outlive that form.
    explicit Form1Host(TForm1& form) : form_(form) {}

    celvix::acquisition::BarValues ReadBars(celvix::acquisition::Bars bars) override;
    bool CaptureUnitIsMs() override;
    celvix::acquisition::AdvancedValues ReadAdvanced() override;
    celvix::acquisition::StartTexts Now() override;
    void ReadSensorForFrame() override;
    void SetTimer(bool enabled) override;
    void SetProgress(celvix::acquisition::Progress bar, int percent) override;
    void SetStatus(std::string_view text) override;
    void ProcessMessages() override;
    celvix::DownloadOutcome Download(const celvix::DownloadRequest& request,
                                     celvix::acquisition::Progress bar) override;
    bool ResetAbandonedFrame(const std::string& cameraId) override;
    void AbandonFrame(const std::string& cameraId) override;
    // The rule for a frame in hand while a close of the window is pending, chosen by download
    // mode.
    celvix::CloseRule AtClose(celvix::DownloadMode mode) override;
    void ExposingUntil(uint64_t ms) override;
    void Show(celvix::acquisition::Display display, celvix::models::FrameSize frame) override;
    void ShowError(std::string_view text) override;

  private:
    TForm1& form_;
};
