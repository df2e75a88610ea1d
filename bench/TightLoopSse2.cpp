// The tight loop on SSE2.
#include "TightLoop.h"

#if defined(__x86_64__)

#include "engine/Sse2Lanes.h"

namespace bench {

std::int64_t tightLoopSse2(std::int64_t windows) {
    return tightLoop<engine::Sse2Lanes>(windows, [](engine::Sse2Lanes::Vec value) {
        __asm__ volatile("" : : "x"(value));
    });
}

}  // namespace bench

#endif
