/*
 * Reads the steady clock in whole milliseconds, truncated to 32 bits, so the count wraps after
 * about 49.7 days.
 */
#include "platform/os/clock.h"

#include <chrono>

namespace dp {

uint32_t SystemClock::ticks() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<uint32_t>(ms);
}

double SystemClock::milliseconds() { return static_cast<double>(ticks()); }

} // namespace dp
