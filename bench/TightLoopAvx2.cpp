// The tight loop on AVX2.
#include "TightLoop.h"

#if defined(__x86_64__)

#include "engine/Avx2Lanes.h"

namespace bench {

std::int64_t tightLoopAvx2(std::int64_t windows) {
    return tightLoop<engine::Avx2Lanes>(windows, [](engine::Avx2Lanes::Vec value) {
        __asm__ volatile("" : : "x"(value));
    });
}

}  // namespace bench

#endif
