// The escape counts of a grid computed apart from the engine: the iteration z <- z^2 + c itself in MPFR, at the
// given precision, on the grid points pmin + (pmax - pmin) i / (W - 1), nothing skipped and nothing bounded.
#pragma once

#include <mpfr.h>

#include <array>
#include <string>
#include <vector>

namespace reference {

// The counts row by row, y * width + x; bounds with a full stop.
inline std::vector<int> bruteForceCounts(const std::array<std::string, 4>& bounds, int width, int height,
                                         int iterations, long bits) {
    std::array<mpfr_t, 4> bound{};
    for (std::size_t index = 0; index < 4; ++index) {
        mpfr_init2(bound[index], bits);
        mpfr_set_str(bound[index], bounds[index].c_str(), 10, MPFR_RNDN);
    }
    mpfr_t cx;
    mpfr_t cy;
    mpfr_t x;
    mpfr_t y;
    mpfr_t xx;
    mpfr_t yy;
    mpfr_t xy;
    mpfr_inits2(bits, cx, cy, x, y, xx, yy, xy, static_cast<mpfr_ptr>(nullptr));
    const auto coordinate = [](mpfr_t out, mpfr_t min, mpfr_t max, int index, int points) {
        mpfr_sub(out, max, min, MPFR_RNDN);
        mpfr_mul_si(out, out, index, MPFR_RNDN);
        mpfr_div_si(out, out, points > 1 ? points - 1 : 1, MPFR_RNDN);
        mpfr_add(out, out, min, MPFR_RNDN);
    };
    std::vector<int> counts;
    for (int row = 0; row < height; ++row) {
        coordinate(cy, bound[2], bound[3], row, height);
        for (int column = 0; column < width; ++column) {
            coordinate(cx, bound[0], bound[1], column, width);
            mpfr_set_zero(x, 1);
            mpfr_set_zero(y, 1);
            int k = 0;
            while (true) {
                ++k;
                mpfr_sqr(xx, x, MPFR_RNDN);
                mpfr_sqr(yy, y, MPFR_RNDN);
                mpfr_mul(xy, x, y, MPFR_RNDN);
                mpfr_sub(x, xx, yy, MPFR_RNDN);
                mpfr_add(x, x, cx, MPFR_RNDN);
                mpfr_mul_2ui(y, xy, 1, MPFR_RNDN);
                mpfr_add(y, y, cy, MPFR_RNDN);
                mpfr_sqr(xx, x, MPFR_RNDN);
                mpfr_sqr(yy, y, MPFR_RNDN);
                mpfr_add(xx, xx, yy, MPFR_RNDN);
                if (mpfr_cmp_ui(xx, 100) > 0 || k >= iterations) {
                    break;
                }
            }
            counts.push_back(k);
        }
    }
    mpfr_clears(cx, cy, x, y, xx, yy, xy, static_cast<mpfr_ptr>(nullptr));
    for (auto& value : bound) {
        mpfr_clear(value);
    }
    return counts;
}

}  // namespace reference
