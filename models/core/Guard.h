#pragma once

#include <cstdint>

namespace celvix::conversion {

// No exception leaves an export: a conversion that cannot run leaves the frame as it was
// (every converter writes the caller's buffer only once its temporary memory is in hand).
template <class Body>
void RunGuarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

inline bool ValidFrame(const void* buffer, int32_t width, int32_t height, int32_t lead) {
    return buffer != nullptr && width > 0 && height > 0 && lead >= 0;
}

inline bool ValidFrame(const void* buffer, int32_t lead) {
    return buffer != nullptr && lead >= 0;
}

}  // namespace celvix::conversion
