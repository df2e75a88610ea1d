// The picture the description asks for, computed apart from the engine: the plain escape loop over grid
// coordinates formed as the description forms them, and the band colours, as RGB bytes row by row from the top.
// For tests only: slow, plain, and independent of the code under test.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <vector>

namespace reference {

// (max - min) * index / (count - 1) + min, each step rounded to nearest even at the 64 bits of the x87's extended
// format, then stored once as a double; a single column or row lies at min. MPFR at 64 bits rounds each step as the
// x87 does, on every machine: the differences, products and quotients of doubles by numbers below 65536 lie far
// inside the extended exponent range, so neither its denormals nor its overflow come in.
inline double coordinate(double min, double max, int index, int count) {
    if (count == 1) {
        return min;
    }
    constexpr mpfr_prec_t extendedBits = 64;
    mpfr_t value;
    mpfr_t bound;
    mpfr_init2(value, extendedBits);
    mpfr_init2(bound, extendedBits);
    mpfr_set_d(value, max, MPFR_RNDN);
    mpfr_set_d(bound, min, MPFR_RNDN);
    mpfr_sub(value, value, bound, MPFR_RNDN);
    mpfr_mul_si(value, value, index, MPFR_RNDN);
    mpfr_div_si(value, value, count - 1, MPFR_RNDN);
    mpfr_add(value, value, bound, MPFR_RNDN);
    const double stored = mpfr_get_d(value, MPFR_RNDN);
    mpfr_clear(bound);
    mpfr_clear(value);
    return stored;
}

inline int escapeCount(double p, double q, int iterations = 500) {
    double x = 0.0;
    double y = 0.0;
    int k = 0;
    do {
        ++k;
        const double oldX = x;
        x = (x * x - y * y) + p;
        y = (2.0 * oldX) * y + q;
    } while (!(x * x + y * y > 100.0) && k < iterations);
    return k;
}

struct Picture {
    std::vector<std::uint8_t> rgb;
    // Each pixel's escape count, row by row from the top.
    std::vector<int> counts;
    std::int64_t iterations = 0;
};

// Red falls by one every four steps and green every eight, both wrapping; blue is 10; a count of `iterations` is
// black.
inline Picture picture(double pMin, double pMax, double qMin, double qMax, int width, int height,
                       int iterations = 500) {
    Picture picture;
    picture.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const double q = coordinate(qMin, qMax, y, height);
        for (int x = 0; x < width; ++x) {
            const int k = escapeCount(coordinate(pMin, pMax, x, width), q, iterations);
            picture.iterations += k;
            picture.counts.push_back(k);
            const bool black = k == iterations;
            picture.rgb.push_back(black ? 0 : static_cast<std::uint8_t>((2 - k / 4) & 0xFF));
            picture.rgb.push_back(black ? 0 : static_cast<std::uint8_t>((6 - k / 8) & 0xFF));
            picture.rgb.push_back(black ? 0 : 10);
        }
    }
    return picture;
}

}  // namespace reference
