// The lane type of the AArch64 Advanced SIMD (NEON) path: two lanes per vector, multiply and add kept apart.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace engine {
// Unnamed on purpose: every file that includes this gets its own copy, compiled for its instruction set,
// and so does every kernel instantiated with it; the linker never mixes them with other sets' copies.
namespace {

// Lane i's bit in a lane-bits word is 1 << i.
inline const std::uint64_t laneBitValues[2] = {1U, 2U};

// All bits set in the lanes named by bits.
inline uint64x2_t laneMask(unsigned bits) {
    return vtstq_u64(vdupq_n_u64(bits), vld1q_u64(laneBitValues));
}

// Lane i of mask (all bits set or clear) as bit i.
inline unsigned laneBits(uint64x2_t mask) {
    return static_cast<unsigned>(vaddvq_u64(vandq_u64(mask, vld1q_u64(laneBitValues))));
}

struct NeonLanes {
    using Vec = float64x2_t;
    static constexpr int width = 2;
    // Enough independent vectors to cover the latency of a step's dependent chain.
    static constexpr int vectors = 4;
    // Sixteen steps between escape tests, as on AVX-512, which also has thirty-two registers (eight steps
    // and one column at a time: 4 % more instructions on the boundary view, 2 % fewer on the initial one).
    static constexpr int window = 16;
    // Idle lanes take the next column's rows: p per lane fits in thirty-two registers beside the rest.
    static constexpr bool overlapColumns = true;

    static Vec broadcast(double value) { return vdupq_n_f64(value); }
    static Vec zero() { return vdupq_n_f64(0.0); }
    static Vec load(const double* from) { return vld1q_f64(from); }
    static void store(double* to, Vec value) { vst1q_f64(to, value); }
    static Vec loadCounts(const int* from) { return vcvtq_f64_s64(vmovl_s32(vld1_s32(from))); }
    static Vec add(Vec a, Vec b) { return vaddq_f64(a, b); }
    static Vec sub(Vec a, Vec b) { return vsubq_f64(a, b); }
    static Vec mul(Vec a, Vec b) { return vmulq_f64(a, b); }
    static Vec div(Vec a, Vec b) { return vdivq_f64(a, b); }
    static Vec sqrt(Vec value) { return vsqrtq_f64(value); }
    static Vec min(Vec a, Vec b) { return vminq_f64(a, b); }
    static Vec abs(Vec value) { return vabsq_f64(value); }
    // False where either side is NaN.
    static unsigned lessBits(Vec a, Vec b) { return laneBits(vcltq_f64(a, b)); }
    static unsigned lessEqualBits(Vec a, Vec b) { return laneBits(vcleq_f64(a, b)); }
    // True where either side is NaN.
    static unsigned notLessEqualBits(Vec a, Vec b) { return lessEqualBits(a, b) ^ 3U; }
    static unsigned equalBits(Vec a, Vec b) { return laneBits(vceqq_f64(a, b)); }
    // Lane 0.
    static double first(Vec value) { return vgetq_lane_f64(value, 0); }
    // base[index] in each lane, the indices whole numbers held as doubles.
    static Vec gather(const double* base, Vec index) {
        const int64x2_t at = vcvtq_s64_f64(index);
        return vld1q_lane_f64(base + vgetq_lane_s64(at, 1), vld1q_dup_f64(base + vgetq_lane_s64(at, 0)), 1);
    }
    static Vec select(unsigned bits, Vec ifSet, Vec ifClear) { return vbslq_f64(laneMask(bits), ifSet, ifClear); }
    // The lanes in bits take from[0], from[1], ... in lane order; reads no more than that.
    static Vec expand(Vec into, unsigned bits, const double* from) {
        switch (bits) {
        case 1U:
            return vld1q_lane_f64(from, into, 0);
        case 2U:
            return vld1q_lane_f64(from, into, 1);
        case 3U:
            return vld1q_f64(from);
        default:
            return into;
        }
    }
    // Writes the lanes in bits to to[0], to[1], ... in lane order; writes two entries, the rest copies.
    static void compress(double* to, unsigned bits, Vec value) {
        vst1q_f64(to, bits == 2U ? vdupq_laneq_f64(value, 1) : value);
    }
};

}  // namespace
}  // namespace engine
