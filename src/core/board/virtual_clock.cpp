// The monotonic clock behind the virtual chips.
#include "core/board/virtual_clock.h"

#include <chrono>

int64_t VirtualClock::monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
