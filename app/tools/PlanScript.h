#pragma once

// The plan handed from the planner window to the plan runner: "Script.ini" beside the executable,
// its sections and keys, and the planner's state texts. The planner writes the file and sets
// "Begin"; the runner reads the file and sets the other states.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace celvix::plan {

inline constexpr std::string_view kScriptFileName = "Script.ini";

// Sections and keys, in the order the planner writes them. ("SciptName" is the file's own
// spelling; readers depend on it.)
inline constexpr std::string_view kFileHeadSection = "SciptName";
inline constexpr std::string_view kFileHeadKey = "FileHead";
inline constexpr std::string_view kTotalSection = "Total";
inline constexpr std::string_view kLoopSection = "Loop";
inline constexpr std::string_view kValueKey = "Value";
// One section per plan row: "CAP1", "CAP2", ...
inline constexpr std::string_view kRowSectionPrefix = "CAP";
inline constexpr std::string_view kEnabledKey = "Enabled";
inline constexpr std::string_view kBinKey = "BIN";
inline constexpr std::string_view kExposureKey = "EXP";  // milliseconds
inline constexpr std::string_view kRepeatKey = "Repeat";
inline constexpr std::string_view kColorKey = "Color";  // filter-wheel position 1 to 5; 0 leaves the wheel

// What a reader takes when a key is missing.
inline constexpr int32_t kDefaultLoop = 1;
inline constexpr int32_t kDefaultTotal = 1;
inline constexpr bool kDefaultEnabled = false;
inline constexpr int32_t kDefaultBin = 1;
inline constexpr int32_t kDefaultExposureMs = 1;
inline constexpr int32_t kDefaultRepeat = 1;
inline constexpr int32_t kDefaultColor = 0;

inline std::string RowSection(int row) {
    return std::string(kRowSectionPrefix) + std::to_string(row);
}

// The planner's state text (panel 0 of its status bar): empty at start, "Begin" once Start has
// handed a plan over, "Capture..." while the runner works, "Done" when it has finished (also after
// a forced stop); "ForceSTOP" set by the user at any time.
inline constexpr std::string_view kStateBegin = "Begin";
inline constexpr std::string_view kStateCapturing = "Capture...";
inline constexpr std::string_view kStateDone = "Done";
inline constexpr std::string_view kStateForceStop = "ForceSTOP";

// Row colours of the planner's table, red, green and blue.
struct RowColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
inline constexpr RowColour kPlanRowEnabledColour{80, 50, 0};    // a ticked row; a row the runner has finished
inline constexpr RowColour kPlanRowRunningColour{100, 100, 0};  // the row the runner works on
inline constexpr RowColour kPlanRowDisabledColour{20, 20, 20};  // an unticked row

struct PlanRow {
    bool enabled = false;
    int32_t bin = 1;
    int32_t exposureMs = 1;
    int32_t repeat = 1;
    int32_t color = 0;
};

struct PlanScript {
    std::string fileHead;
    int32_t loop = 1;
    std::vector<PlanRow> rows;  // rows 1 to Total
};

// What a reader holds a value to, whatever the file says: the plan runner never runs more than
// this, nor an exposure the planner could not have written.
inline constexpr int32_t kMaxLoop = 50;
inline constexpr int32_t kMaxTotal = 999;
inline constexpr int32_t kMaxRepeat = 999;
inline constexpr int32_t kMaxColor = 5;
inline constexpr int32_t kMaxExposureMs = 3'600'000;
inline constexpr int32_t kMaxBin = 4;

// Writes the plan over `path`, key by key in the order above, keeping every other line of the
// file (CAP sections of an earlier, longer plan stay). False when it could not be written; `error`
// then says why.
bool WritePlanScript(const std::string& path, const PlanScript& script, std::string& error);

// The plan as the runner reads it from "Script.ini" at `path`, each value held to its limits
// (Loop 1 to 50, Total 0 to 999, BIN 1 to 4, EXP 0 to 3,600,000 ms, Repeat 1 to 999, Color 0 to
// 5). One read of the file; missing keys, and a missing file, give the defaults. A file that is
// there but cannot be used (unreadable, not a regular file, too large) gives a plan of no rows,
// and `problem` says why; it is emptied otherwise.
PlanScript ReadPlanScript(const std::string& path, std::string& problem);

// The binning a row runs at: `bin` when the camera has it, else the nearest it has (the lower one
// first); nothing when it has none.
std::optional<int32_t> FitBin(int32_t bin, const std::function<bool(int32_t)>& available);

// How the main window's capture exposure shows a planned exposure: whole seconds above one
// second, milliseconds otherwise (also above one second when not whole, so nothing is cut off).
struct PlannedExposure {
    int32_t position = 0;
    std::string unit;  // "s" or "ms"
};
PlannedExposure ExposureSetting(int32_t exposureMs);

// The name of a planned capture: head, "-" row, "-" exposure and unit, "-" repeat (from 0),
// "-C" wheel position, "-Loop" pass (from 0) only when the plan loops, then ".fit".
// PlanFileName("/sky/M31", 2, {30, "s"}, 0, 3, 0, 1) is "/sky/M31-2-30s-0-C3.fit".
std::string PlanFileName(const std::string& head, int32_t row, const PlannedExposure& exposure,
                         int32_t repeat, int32_t color, int32_t pass, int32_t loops);

// "CAP2 1of5 Loop:1": row, repeat (from 1) of the row's repeats, pass (from 1).
std::string ProgressText(int32_t row, int32_t repeat, int32_t repeats, int32_t pass);

// "Free:1234MB": the free space of the file system that holds the folder of `head` (the current
// folder for a head without one), in whole mebibytes; "Free:?MB" when it cannot be told.
std::string FreeSpaceText(const std::string& head);

// Seconds as typed in the planner ("1.005", "-2", "3600") turned into whole milliseconds exactly,
// truncated toward zero; nothing when the text is not a decimal number.
std::optional<int64_t> SecondsTextToMs(std::string_view text);

}  // namespace celvix::plan
