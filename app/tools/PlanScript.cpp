/*
 * Writes and reads the plan file through an IniSession, and holds the small calculations the
 * planner and the runner share: nearest available binning, exposure units, capture file names,
 * progress and free-space texts, and seconds typed as text. Writing stops at the first key that
 * fails and saves only when every key was written. Reading clamps each value, so later code can
 * rely on the ranges declared beside the keys.
 */
#include "app/tools/PlanScript.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/ini/IniFile.h"

namespace celvix::plan {

bool WritePlanScript(const std::string& path, const PlanScript& script, std::string& error) {
    IniSession ini(path, files::FoundBy::kProgram);
    // The writes are chained with &&, so after the first failure no further key is tried, the row
    // loop does not start, and Save is skipped.
    bool ok = ini.WriteString(kFileHeadSection, kFileHeadKey, script.fileHead) &&
              ini.WriteInteger(kTotalSection, kValueKey, static_cast<int32_t>(script.rows.size())) &&
              ini.WriteInteger(kLoopSection, kValueKey, script.loop);
    for (size_t i = 0; ok && i < script.rows.size(); ++i) {
        const PlanRow& row = script.rows[i];
        const std::string section = RowSection(static_cast<int>(i) + 1);
        ok = ini.WriteBool(section, kEnabledKey, row.enabled) &&
             ini.WriteInteger(section, kBinKey, row.bin) &&
             ini.WriteInteger(section, kExposureKey, row.exposureMs) &&
             ini.WriteInteger(section, kRepeatKey, row.repeat) &&
             ini.WriteInteger(section, kColorKey, row.color);
    }
    ok = ok && ini.Save();
    if (!ok) {
        // LastError is preferred; Problem is used only when LastError is empty.
        error = ini.LastError().empty() ? ini.Problem() : ini.LastError();
    }
    return ok;
}

PlanScript ReadPlanScript(const std::string& path, std::string& problem) {
    const IniSession ini(path, files::FoundBy::kProgram);
    problem = ini.Problem();
    // An unusable file gives the default PlanScript: loop 1, an empty head and no rows.
    if (!ini.Usable()) {
        return PlanScript{};
    }
    auto read = [&](std::string_view section, std::string_view key, int32_t fallback, int32_t low,
                    int32_t high) { return std::clamp(ini.ReadInteger(section, key, fallback), low, high); };
    PlanScript script;
    script.fileHead = ini.ReadString(kFileHeadSection, kFileHeadKey, "");
    script.loop = read(kLoopSection, kValueKey, kDefaultLoop, 1, kMaxLoop);
    // Total is clamped to 0..999 before it sizes the reserve and the row loop.
    const int32_t total = read(kTotalSection, kValueKey, kDefaultTotal, 0, kMaxTotal);
    script.rows.reserve(static_cast<size_t>(total));
    for (int32_t j = 1; j <= total; ++j) {
        const std::string section = RowSection(j);
        PlanRow row;
        row.enabled = ini.ReadBool(section, kEnabledKey, kDefaultEnabled);
        row.bin = read(section, kBinKey, kDefaultBin, 1, kMaxBin);
        row.exposureMs = read(section, kExposureKey, kDefaultExposureMs, 0, kMaxExposureMs);
        row.repeat = read(section, kRepeatKey, kDefaultRepeat, 1, kMaxRepeat);
        row.color = read(section, kColorKey, kDefaultColor, 0, kMaxColor);
        script.rows.push_back(row);
    }
    return script;
}

std::optional<int32_t> FitBin(int32_t bin, const std::function<bool(int32_t)>& available) {
    bin = std::clamp(bin, 1, kMaxBin);
    // Distances 0 to 3 cover all of 1..4 from any clamped start. Distance 0 tries `bin` twice. For
    // bin 3 with only 2 and 4 available, distance 1 tries 2 first, so 2 is returned.
    for (int32_t distance = 0; distance < kMaxBin; ++distance) {
        for (int32_t candidate : {bin - distance, bin + distance}) {
            if (candidate >= 1 && candidate <= kMaxBin && available(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

PlannedExposure ExposureSetting(int32_t exposureMs) {
    // 30000 gives {30, "s"}. 1000 stays {1000, "ms"} because it is not above 1000, and 1500 stays
    // {1500, "ms"} because it is not whole.
    if (exposureMs > 1000 && exposureMs % 1000 == 0) {
        return {exposureMs / 1000, "s"};
    }
    return {exposureMs, "ms"};
}

std::string PlanFileName(const std::string& head, int32_t row, const PlannedExposure& exposure,
                         int32_t repeat, int32_t color, int32_t pass, int32_t loops) {
    std::string name = head + "-" + std::to_string(row) + "-" + std::to_string(exposure.position) +
                       exposure.unit + "-" + std::to_string(repeat) + "-C" + std::to_string(color);
    // With a single loop the "-Loop" part is left out.
    if (loops > 1) {
        name += "-Loop" + std::to_string(pass);
    }
    return name + ".fit";
}

std::string ProgressText(int32_t row, int32_t repeat, int32_t repeats, int32_t pass) {
    return "CAP" + std::to_string(row) + " " + std::to_string(repeat) + "of" + std::to_string(repeats) +
           " Loop:" + std::to_string(pass);
}

std::string FreeSpaceText(const std::string& head) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(head).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    // An all-ones value is how std::filesystem::space marks a field it could not report, so it is
    // shown as unknown.
    if (error || space.available == static_cast<std::uintmax_t>(-1)) {
        return "Free:?MB";
    }
    // Two divisions by 1024 with truncation: 1,610,612,736 bytes gives "Free:1536MB".
    return "Free:" + std::to_string(space.available / 1024 / 1024) + "MB";
}

std::optional<int64_t> SecondsTextToMs(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t ms = 0;
    int fractionDigits = -1;  // -1 before the point
    bool anyDigit = false;
    // This bound leaves room for the next ms * 10 + 9000 without overflow. Once reached, the
    // whole-seconds part stays at kLimit.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 1000;
    for (char c : text) {
        // A second point is not a digit, so it fails the check below and gives nothing.
        if (c == '.' && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        anyDigit = true;
        if (fractionDigits < 0) {
            // Each whole digit shifts the sum and adds its thousands: "12" gives 1000, then 12000.
            ms = ms < kLimit ? ms * 10 + (c - '0') * 1000 : kLimit;
        } else if (++fractionDigits <= 3) {
            constexpr int kScale[] = {0, 100, 10, 1};
            // For "1.005": 1000 + 0 + 0 + 5 = 1005.
            ms += (c - '0') * kScale[fractionDigits];
        }
    }
    // An empty text, "-", "+" or "." gives nothing. ".5" counts a digit and gives 500.
    if (!anyDigit) {
        return std::nullopt;
    }
    return negative ? -ms : ms;
}

}  // namespace celvix::plan
