// The lane type of the AVX2 path; compile only with -mavx2.
#pragma once

#include <immintrin.h>

#include <cstddef>

namespace engine {
// Unnamed on purpose: every file that includes this gets its own copy, compiled for its instruction set,
// and so does every kernel instantiated with it; the linker never mixes them with other sets' copies.
namespace {

// Lane masks and the permutations that stand in for AVX-512's expand and compress, by lane bits.
struct LaneTables {
    alignas(32) long long masks[16][4] = {};
    alignas(32) int expandIndex[16][8] = {};
    alignas(32) int compressIndex[16][8] = {};
};

constexpr LaneTables makeLaneTables() {
    LaneTables tables;
    for (std::size_t bits = 0; bits < 16; ++bits) {
        std::size_t rank = 0;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            if ((bits >> lane & 1U) == 0U) {
                continue;
            }
            tables.masks[bits][lane] = -1;
            // Lane `lane` takes entry `rank` when expanding; entry `rank` comes from lane `lane` when compressing.
            tables.expandIndex[bits][2 * lane] = static_cast<int>(2 * rank);
            tables.expandIndex[bits][2 * lane + 1] = static_cast<int>(2 * rank + 1);
            tables.compressIndex[bits][2 * rank] = static_cast<int>(2 * lane);
            tables.compressIndex[bits][2 * rank + 1] = static_cast<int>(2 * lane + 1);
            ++rank;
        }
    }
    return tables;
}

inline constexpr LaneTables laneTables = makeLaneTables();

inline __m256d laneMask(unsigned bits) {
    return _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(laneTables.masks[bits])));
}

inline __m256i laneIndex(const int (&index)[8]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(index));
}

struct Avx2Lanes {
    using Vec = __m256d;
    static constexpr int width = 4;
    // Enough independent vectors to cover the latency of a step's dependent chain.
    static constexpr int vectors = 4;
    // Eight steps between escape tests: longer windows cost more than they save with sixteen registers.
    static constexpr int window = 8;
    // Rows of one column at a time: p per lane would not fit in sixteen registers beside the rest.
    static constexpr bool overlapColumns = false;

    static Vec broadcast(double value) { return _mm256_set1_pd(value); }
    static Vec zero() { return _mm256_setzero_pd(); }
    static Vec load(const double* from) { return _mm256_loadu_pd(from); }
    static void store(double* to, Vec value) { _mm256_storeu_pd(to, value); }
    static Vec loadCounts(const int* from) {
        return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
    static Vec sub(Vec a, Vec b) { return _mm256_sub_pd(a, b); }
    static Vec mul(Vec a, Vec b) { return _mm256_mul_pd(a, b); }
    static Vec div(Vec a, Vec b) { return _mm256_div_pd(a, b); }
    static Vec sqrt(Vec value) { return _mm256_sqrt_pd(value); }
    static Vec min(Vec a, Vec b) { return _mm256_min_pd(a, b); }
    static Vec abs(Vec value) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), value); }
    // False where either side is NaN.
    static unsigned lessBits(Vec a, Vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)));
    }
    static unsigned lessEqualBits(Vec a, Vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LE_OQ)));
    }
    // True where either side is NaN.
    static unsigned notLessEqualBits(Vec a, Vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_NLE_UQ)));
    }
    static unsigned equalBits(Vec a, Vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_EQ_OQ)));
    }
    // Lane 0.
    static double first(Vec value) { return _mm256_cvtsd_f64(value); }
    // base[index] in each lane, the indices whole numbers below 2^52 held as doubles: 2^52 added, their bits are
    // 2^52's and the index.
    static Vec gather(const double* base, Vec index) {
        const Vec shift = _mm256_set1_pd(0x1p52);
        const __m256i at =
            _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(index, shift)), _mm256_castpd_si256(shift));
        return _mm256_mask_i64gather_pd(zero(), base, at, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
    }
    static Vec select(unsigned bits, Vec ifSet, Vec ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, laneMask(bits));
    }
    // The lanes in bits take from[0], from[1], ... in lane order; reads four entries.
    static Vec expand(Vec into, unsigned bits, const double* from) {
        const __m256i spread = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_loadu_pd(from)),
                                                           laneIndex(laneTables.expandIndex[bits]));
        return select(bits, _mm256_castsi256_pd(spread), into);
    }
    // Writes the lanes in bits to to[0], to[1], ... in lane order; writes four entries, the rest copies.
    static void compress(double* to, unsigned bits, Vec value) {
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_castpd_si256(value), laneIndex(laneTables.compressIndex[bits]));
        _mm256_storeu_pd(to, _mm256_castsi256_pd(packed));
    }
};

}  // namespace
}  // namespace engine
