#include "app/tools/PlanScript.h"

#include <limits>

#include "platform/ini/IniFile.h"

namespace celvix::plan {

bool WritePlanScript(const std::string& path, const PlanScript& script, std::string& error) {
    IniFile ini(path);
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
    if (!ok) {
        error = ini.LastError();
    }
    return ok;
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
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 1000;
    for (char c : text) {
        if (c == '.' && fractionDigits < 0) {
            fractionDigits = 0;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        anyDigit = true;
        if (fractionDigits < 0) {
            ms = ms < kLimit ? ms * 10 + (c - '0') * 1000 : kLimit;
        } else if (++fractionDigits <= 3) {
            constexpr int kScale[] = {0, 100, 10, 1};
            ms += (c - '0') * kScale[fractionDigits];
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    return negative ? -ms : ms;
}

}  // namespace celvix::plan
