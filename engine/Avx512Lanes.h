// The lane type of the AVX-512F path; compile only with -mavx512f.
#pragma once

#include <immintrin.h>

namespace engine {
// Unnamed on purpose: every file that includes this gets its own copy, compiled for its instruction set,
// and so does every kernel instantiated with it; the linker never mixes them with other sets' copies.
namespace {

struct Avx512Lanes {
    using Vec = __m512d;
    static constexpr int width = 8;
    // Enough independent vectors to cover the latency of a step's dependent chain.
    static constexpr int vectors = 4;
    // Sixteen steps between escape tests: half the work between windows (refills, tests) for a few more
    // steps run on past an escape.
    static constexpr int window = 16;
    // Idle lanes take the next column's rows while a column's last rows finish.
    static constexpr bool overlapColumns = true;

    static Vec broadcast(double value) { return _mm512_set1_pd(value); }
    static Vec zero() { return _mm512_setzero_pd(); }
    static Vec load(const double* from) { return _mm512_loadu_pd(from); }
    static void store(double* to, Vec value) { _mm512_storeu_pd(to, value); }
    static Vec loadCounts(const int* from) {
        return _mm512_mask_cvtepi32_pd(zero(), 0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    static Vec add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm512_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm512_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm512_div_pd(a, b); }
    // The masked forms with every lane set: the plain ones trip GCC 12's uninitialised-value warning
    // over their undefined pass-through operand.
    static Vec sqrt(Vec value) { return _mm512_mask_sqrt_pd(value, 0xFF, value); }
    static Vec min(Vec a, Vec b) { return _mm512_mask_min_pd(a, 0xFF, a, b); }
    static Vec abs(Vec value) { return _mm512_abs_pd(value); }
    // False where either side is NaN.
    static unsigned lessBits(Vec a, Vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static unsigned lessEqualBits(Vec a, Vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    // True where either side is NaN.
    static unsigned notLessEqualBits(Vec a, Vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }
    static unsigned equalBits(Vec a, Vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    // Lane 0.
    static double first(Vec value) { return _mm512_cvtsd_f64(value); }
    // base[index] in each lane, the indices whole numbers below 2^52 held as doubles: 2^52 added, their bits are
    // 2^52's and the index.
    static Vec gather(const double* base, Vec index) {
        const Vec shift = _mm512_set1_pd(0x1p52);
        const __m512i at =
            _mm512_sub_epi64(_mm512_castpd_si512(_mm512_add_pd(index, shift)), _mm512_castpd_si512(shift));
        return _mm512_mask_i64gather_pd(zero(), 0xFF, at, base, 8);
    }
    static Vec select(unsigned bits, Vec ifSet, Vec ifClear) {
        return _mm512_mask_blend_pd(static_cast<__mmask8>(bits), ifClear, ifSet);
    }
    // The lanes in bits take from[0], from[1], ... in lane order; reads eight entries. The register forms
    // of expand and compress: the memory forms are several times slower on Skylake.
    static Vec expand(Vec into, unsigned bits, const double* from) {
        return _mm512_mask_expand_pd(into, static_cast<__mmask8>(bits), _mm512_loadu_pd(from));
    }
    // Writes the lanes in bits to to[0], to[1], ... in lane order; writes eight entries, the rest zero.
    static void compress(double* to, unsigned bits, Vec value) {
        _mm512_storeu_pd(to, _mm512_maskz_compress_pd(static_cast<__mmask8>(bits), value));
    }
};

}  // namespace
}  // namespace engine
