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
// tick). From then on Sleep and Advance move the clock. The calling thread, and every thread
// once it sleeps, advances or waits, takes part until it ends; when all of them wait in
// WaitUntil (or in an OutsideWaitScope), nothing else can happen first and the clock moves to
// the earliest deadline, so timed waits end without real waiting. While one of them is busy,
// for however long, the clock stands still.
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

// Marks the calling thread, for the life of the object, as waiting for other threads outside
// the clock (a join, a future): in virtual time it then counts as waiting, so the clock can
// move on for the threads it waits for.
class CELVIX_PLATFORM_API OutsideWaitScope {
  public:
    OutsideWaitScope();
    ~OutsideWaitScope();
    OutsideWaitScope(const OutsideWaitScope&) = delete;
    OutsideWaitScope& operator=(const OutsideWaitScope&) = delete;
};

// Switches to virtual time for the life of the object (tests).
class VirtualTimeScope {
public:
    explicit VirtualTimeScope(uint64_t startMs = 0) { UseVirtualTime(startMs); }
    ~VirtualTimeScope() { UseRealTime(); }
    VirtualTimeScope(const VirtualTimeScope&) = delete;
    VirtualTimeScope& operator=(const VirtualTimeScope&) = delete;
};

}  // namespace celvix::clock
