// The lane type of the SSE2 path.
#pragma once

#include <emmintrin.h>

namespace engine {
// Unnamed on purpose: every file that includes this gets its own copy, compiled for its instruction set,
// and so does every kernel instantiated with it; the linker never mixes them with other sets' copies.
namespace {

// All bits set in the lanes named by bits.
inline __m128d laneMask(unsigned bits) {
    const auto low = -static_cast<long long>(bits & 1U);
    const auto high = -static_cast<long long>(bits >> 1U & 1U);
    return _mm_castsi128_pd(_mm_set_epi64x(high, low));
}

struct Sse2Lanes {
    using Vec = __m128d;
    static constexpr int width = 2;
    // Enough independent vectors to cover the latency of a step's dependent chain.
    static constexpr int vectors = 4;
    // Eight steps between escape tests: longer windows cost more than they save with sixteen registers.
    static constexpr int window = 8;
    // Rows of one column at a time: p per lane would not fit in sixteen registers beside the rest.
    static constexpr bool overlapColumns = false;

    static Vec broadcast(double value) { return _mm_set1_pd(value); }
    static Vec zero() { return _mm_setzero_pd(); }
    static Vec load(const double* from) { return _mm_loadu_pd(from); }
    static void store(double* to, Vec value) { _mm_storeu_pd(to, value); }
    static Vec loadCounts(const int* from) {
        return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
    }
    static Vec add(Vec a, Vec b) { return _mm_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm_div_pd(a, b); }
    static Vec sqrt(Vec value) { return _mm_sqrt_pd(value); }
    static Vec min(Vec a, Vec b) { return _mm_min_pd(a, b); }
    static Vec abs(Vec value) { return _mm_andnot_pd(_mm_set1_pd(-0.0), value); }
    // False where either side is NaN.
    static unsigned lessBits(Vec a, Vec b) { return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a, b))); }
    static unsigned lessEqualBits(Vec a, Vec b) { return static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(a, b))); }
    // True where either side is NaN.
    static unsigned notLessEqualBits(Vec a, Vec b) {
        return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(a, b)));
    }
    static unsigned equalBits(Vec a, Vec b) { return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpeq_pd(a, b))); }
    // Lane 0.
    static double first(Vec value) { return _mm_cvtsd_f64(value); }
    // base[index] in each lane, the indices whole numbers held as doubles.
    static Vec gather(const double* base, Vec index) {
        return _mm_set_pd(base[_mm_cvttsd_si64(_mm_unpackhi_pd(index, index))], base[_mm_cvttsd_si64(index)]);
    }
    static Vec select(unsigned bits, Vec ifSet, Vec ifClear) {
        const Vec mask = laneMask(bits);
        return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
    }
    // The lanes in bits take from[0], from[1], ... in lane order; reads no more than that.
    static Vec expand(Vec into, unsigned bits, const double* from) {
        switch (bits) {
        case 1U:
            return _mm_loadl_pd(into, from);
        case 2U:
            return _mm_loadh_pd(into, from);
        case 3U:
            return _mm_loadu_pd(from);
        default:
            return into;
        }
    }
    // Writes the lanes in bits to to[0], to[1], ... in lane order; writes two entries, the rest copies.
    static void compress(double* to, unsigned bits, Vec value) {
        _mm_storeu_pd(to, bits == 2U ? _mm_unpackhi_pd(value, value) : value);
    }
};

}  // namespace
}  // namespace engine
