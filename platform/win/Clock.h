#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/win/Export.h"

// The millisecond tick, wrapping at 2^32 like the one the program was written against.
CELVIX_PLATFORM_API uint32_t GetTickCount();

// Suspends the calling thread. In virtual time it advances the clock at once instead.
CELVIX_PLATFORM_API void Sleep(uint32_t milliseconds);

namespace celvix::clock {

inline constexpr uint64_t kForever = UINT64_MAX;

// Milliseconds on the program clock: real time since an arbitrary start, or virtual time.
CELVIX_PLATFORM_API uint64_t NowMs();

// Switches the whole process to virtual time starting at `startMs` (its low 32 bits are the
// tick). From then on only Sleep and Advance move the clock, and a thread that is left waiting
// alone moves it to the next deadline, so timed waits end without real waiting.
CELVIX_PLATFORM_API void UseVirtualTime(uint64_t startMs = 0);
CELVIX_PLATFORM_API void UseRealTime();
CELVIX_PLATFORM_API bool IsVirtual();

// Moves virtual time forward and wakes every waiter. Does nothing in real time.
CELVIX_PLATFORM_API void Advance(uint64_t milliseconds);

// Blocks until `ready()` holds or the clock reaches `deadlineMs`, whichever comes first, and
// returns `ready()`. `lock` guards the state that `ready` reads and whoever changes that state
// notifies `cv`. Works the same in real and in virtual time.
CELVIX_PLATFORM_API bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                   uint64_t deadlineMs, const std::function<bool()>& ready);

// Switches to virtual time for the life of the object (tests).
class VirtualTimeScope {
public:
    explicit VirtualTimeScope(uint64_t startMs = 0) { UseVirtualTime(startMs); }
    ~VirtualTimeScope() { UseRealTime(); }
    VirtualTimeScope(const VirtualTimeScope&) = delete;
    VirtualTimeScope& operator=(const VirtualTimeScope&) = delete;
};

}  // namespace celvix::clock
