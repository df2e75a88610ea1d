// The bounds' exact values and the precision of their grid.
#include "engine/exact/ExactView.h"

#include <algorithm>
#include <cstddef>

#include "engine/Renderer.h"
#include "engine/exact/Mpfr.h"

namespace engine::exact {
namespace {

bool sameNumber(const rtl::DecimalNumber& a, const rtl::DecimalNumber& b) {
    return a.digits == b.digits && (a.digits.empty() || (a.negative == b.negative && a.exponent == b.exponent));
}

// The binary exponent of a nonzero value: 2^(e-1) <= |value| < 2^e.
long exponentOf(mpfr_srcptr value) {
    return static_cast<long>(mpfr_get_exp(value));
}

// The bits an axis of that many points from min to max needs; 0 where it has no neighbours; none beyond the cap.
std::optional<int> axisPrecision(const rtl::DecimalNumber& min, const rtl::DecimalNumber& max, int points) {
    if (points < 2 || sameNumber(min, max)) {
        return 0;
    }
    // Doubled until the difference stands clear of the rounding of the bounds, 2^-P of the larger.
    for (mpfr_prec_t precision = 128;; precision = std::min<mpfr_prec_t>(2 * precision, precisionCap + 128)) {
        Mpfr low(precision);
        Mpfr high(precision);
        setDecimal(low.get(), min);
        setDecimal(high.get(), max);
        Mpfr range(precision);
        mpfr_sub(range.get(), high.get(), low.get(), MPFR_RNDN);
        long scale = 1;
        for (const Mpfr* bound : {&low, &high}) {
            if (mpfr_zero_p(bound->get()) == 0) {
                scale = std::max(scale, exponentOf(bound->get()));
            }
        }
        if (mpfr_zero_p(range.get()) == 0 && exponentOf(range.get()) > scale - precision + 16) {
            // Spacing = range / (points - 1) >= 2^(exponent - 1 - 16).
            const long bits = scale - (exponentOf(range.get()) - 17) + 64;
            if (bits > precisionCap) {
                return std::nullopt;
            }
            return static_cast<int>(std::max(bits, 128L));
        }
        if (precision >= precisionCap + 128) {
            return std::nullopt;
        }
    }
}

bool axisTellsApart(double min, double max, const rtl::DecimalNumber& exactMin, const rtl::DecimalNumber& exactMax,
                    int points) {
    if (points < 2 || sameNumber(exactMin, exactMax)) {
        return true;
    }
    double previous = gridCoordinate(min, max, 0, points - 1);
    for (int index = 1; index < points; ++index) {
        const double next = gridCoordinate(min, max, index, points - 1);
        if (next == previous) {
            return false;
        }
        previous = next;
    }
    return true;
}

}  // namespace

ExactBounds readExactBounds(const BoundTexts& texts) {
    ExactBounds bounds;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // The double's conversion first, for its errors: a text that is not a number, or beyond the doubles.
        static_cast<void>(rtl::strToFloat(texts[index]));
        bounds[index] = rtl::readDecimal(texts[index]);
    }
    return bounds;
}

std::optional<int> gridPrecision(const ExactBounds& bounds, PictureSize size) {
    const std::optional<int> columns = axisPrecision(bounds[0], bounds[1], size.width);
    const std::optional<int> rows = axisPrecision(bounds[2], bounds[3], size.height);
    if (!columns || !rows) {
        return std::nullopt;
    }
    return std::max({*columns, *rows, 128});
}

std::optional<int> squarePixelHeight(const ExactBounds& bounds, int width) {
    if (sameNumber(bounds[0], bounds[1])) {
        return std::nullopt;
    }
    if (sameNumber(bounds[2], bounds[3])) {
        return 1;
    }
    // Ranges read at the cap's precision and more are known to far better than the half a pixel of the rounding,
    // unless the view is deeper than the cap, which its drawing refuses.
    constexpr mpfr_prec_t precision = precisionCap + 256;
    std::array<Mpfr, 4> values{Mpfr(precision), Mpfr(precision), Mpfr(precision), Mpfr(precision)};
    for (std::size_t index = 0; index < values.size(); ++index) {
        setDecimal(values[index].get(), bounds[index]);
    }
    Mpfr pRange(precision);
    Mpfr qRange(precision);
    mpfr_sub(pRange.get(), values[1].get(), values[0].get(), MPFR_RNDN);
    mpfr_sub(qRange.get(), values[3].get(), values[2].get(), MPFR_RNDN);
    if (mpfr_zero_p(pRange.get()) != 0) {
        return std::nullopt;
    }
    Mpfr height(precision);
    mpfr_div(height.get(), qRange.get(), pRange.get(), MPFR_RNDN);
    mpfr_abs(height.get(), height.get(), MPFR_RNDN);
    mpfr_mul_si(height.get(), height.get(), width, MPFR_RNDN);
    mpfr_round(height.get(), height.get());
    if (mpfr_cmp_si(height.get(), maxPictureSide) > 0) {
        return std::nullopt;
    }
    return std::max(1, static_cast<int>(mpfr_get_si(height.get(), MPFR_RNDN)));
}

bool doublesTellApart(const ExactBounds& bounds, const ViewWindow& view, PictureSize size) {
    return axisTellsApart(view.pMin, view.pMax, bounds[0], bounds[1], size.width) &&
           axisTellsApart(view.qMin, view.qMax, bounds[2], bounds[3], size.height);
}

}  // namespace engine::exact
