// The tight loop on AVX-512F.
#include "TightLoop.h"

#if defined(__x86_64__)

#include "engine/Avx512Lanes.h"

namespace bench {

std::int64_t tightLoopAvx512(std::int64_t windows) {
    return tightLoop<engine::Avx512Lanes>(windows, [](engine::Avx512Lanes::Vec value) {
        __asm__ volatile("" : : "v"(value));
    });
}

}  // namespace bench

#endif
