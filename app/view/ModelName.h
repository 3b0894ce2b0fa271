#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace celvix {

// Camera model names match as whole names without regard to case ("zev6l" is "ZEV6L"; "ZEV5" is
// not "ZEV5L"). Every per-model decision of the program compares names this way.
inline bool ModelNameIs(std::string_view cameraModel, std::string_view name) {
    return std::ranges::equal(cameraModel, name, [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

}  // namespace celvix
