// The tight loop on AArch64 Advanced SIMD (NEON).
#include "TightLoop.h"

#if defined(__aarch64__)

#include "engine/NeonLanes.h"

namespace bench {

std::int64_t tightLoopNeon(std::int64_t windows) {
    return tightLoop<engine::NeonLanes>(windows, [](engine::NeonLanes::Vec value) {
        __asm__ volatile("" : : "w"(value));
    });
}

}  // namespace bench

#endif
