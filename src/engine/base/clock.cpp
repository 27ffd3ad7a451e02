#include "engine/base/clock.h"
#include "engine/base/arith.h"

#include <chrono>
#include <thread>

namespace mfd {

std::uint32_t SteadyClock::nowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::pauseUntil(std::uint32_t mark, std::uint32_t ms)
{
    // Sleeps rather than spins; a wrap of the tick between mark and now is harmless.
    for (;;) {
        const std::uint32_t elapsed = since(nowMs(), mark);
        if (elapsed >= ms)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms - elapsed));
    }
}

} // namespace mfd
