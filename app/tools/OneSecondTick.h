#pragma once

// The one-second tick of the main window's Timer1: every other second it reads the selected
// camera's cooler board and shows the sensor temperature; on the seconds between it drives the
// cooler (off, at the manual power, or by automatic regulation for a TKB7 board; a TKB4 board
// is given its target). Every second it moves the temperature graph on, and it ends with the
// planner's two steps. A tick may run nested inside another handler, another tick included:
// its state lives in AppState, so each tick runs its whole sequence.

#include <functional>
#include <span>
#include <string_view>

class TTempForm;

namespace celvix {
struct AppState;
class PanelStatusBar;
}  // namespace celvix

namespace celvix::tools {

// The models for which the tick does its work; for any other (ZEV4, ZEVR9K, ZEV71, or no model)
// it only keeps its alternation.
std::span<const std::string_view> TickModels();

// What the tick reaches outside its own state and window.
struct TickContext {
    AppState& state;
    TTempForm& tempForm;
    // The main window's status bar: panel 5 shows the sensor temperature.
    PanelStatusBar& mainStatus;
    // The advanced settings window's cooler protection.
    bool coolerProtection = false;
    // Steps 7 and 8, the planner's: run a started plan, then pass on a forced stop.
    std::function<void()> runStartedPlan;
    std::function<void()> passForcedStop;
};

// One tick.
void RunOneSecondTick(const TickContext& context);

// What the tick knows of the camera open until now: its sensor reading, which the panels stop
// showing, and a power command its board did not take. Forgotten whenever a camera is opened or
// closed. The temperature window may be missing.
void ForgetCameraCooler(AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus);

// At the start of a frame: where the selected camera has a cooler board the tick reads and its
// reading is missing or no longer current, reads the board once as a readout second does, so
// the frame carries a temperature where no tick ran between frames (a plan, a live run). A good
// reading becomes the current one and is shown; one that fails leaves the panels cleared. The
// graph and the cooler's regulation stay with the tick. The temperature window may be missing.
void ReadSensorForFrame(AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus);

// Clears the panels that show the sensor reading once it is no longer current. The tick does it
// every second; the acquisition waits do it while Timer1 is off.
void ClearStaleReading(const AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus);

}  // namespace celvix::tools
