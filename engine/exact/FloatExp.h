// A double with a wider exponent: a double mantissa and an exponent of 64 bits, for the differences of deep views,
// which fall far below the smallest double.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine::exact {

// m · 2^e, with 0.5 <= |m| < 1, or m = 0 for zero. Each operation rounds about as a double operation does, within
// 2^-53 of the result, and never underflows or overflows; an addition also drops what lies more than 1022 binary
// places below the larger operand, within 2^-1021 of the result, as the shifted mantissa rounds or is dropped.
struct FloatExp {
    double m = 0.0;
    std::int64_t e = zeroExponent;

    static constexpr std::int64_t zeroExponent = -(std::int64_t{1} << 60);
    static constexpr std::int64_t exponentLimit = std::int64_t{1} << 50;

    [[nodiscard]] static FloatExp of(double value) noexcept;

    [[nodiscard]] bool isZero() const noexcept { return m == 0.0; }

    // The nearest double, 0 or infinity where out of range.
    [[nodiscard]] double toDouble() const noexcept {
        if (m == 0.0 || e < -1100) {
            return 0.0;
        }
        if (e > 1100) {
            return std::copysign(INFINITY, m);
        }
        // 2^e from its bits where it and the product are normal doubles, the product exact: ldexp is a call.
        if (e >= -1021 && e <= 1023) {
            return m * std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52U);
        }
        return std::ldexp(m, static_cast<int>(e));
    }

    // A double at least |this|: the smallest positive double where |this| lies below the doubles.
    [[nodiscard]] double upperDouble() const noexcept {
        const double value = std::fabs(toDouble());
        return m != 0.0 && value < 0x1p-1022 ? value * (1.0 + 0x1p-40) + 0x1p-1074 : value;
    }
};

// m · 2^e brought to a mantissa in [0.5, 1), by its bits: frexp is a call of the library.
[[nodiscard]] inline FloatExp normalized(double m, std::int64_t e) noexcept {
    constexpr std::uint64_t exponentBits = std::uint64_t{0x7FF} << 52U;
    const auto bits = std::bit_cast<std::uint64_t>(m);
    const auto biased = static_cast<std::int64_t>((bits & exponentBits) >> 52U);
    // Infinity and NaN stay what they are, at the largest exponent, so that a bound that overflowed stays no
    // number through every sum.
    if (biased == 0x7FF) {
        return FloatExp{m, FloatExp::exponentLimit};
    }
    if (biased == 0) {
        int shift = 0;
        const double mantissa = std::frexp(m, &shift);
        return mantissa == 0.0 ? FloatExp{} : FloatExp{mantissa, e + shift};
    }
    return FloatExp{std::bit_cast<double>((bits & ~exponentBits) | (std::uint64_t{1022} << 52U)), e + biased - 1022};
}

// 2^shift for a shift from -1022 to 0.
[[nodiscard]] inline double powerOfTwo(std::int64_t shift) noexcept {
    return std::bit_cast<double>(static_cast<std::uint64_t>(shift + 1023) << 52U);
}

inline FloatExp FloatExp::of(double value) noexcept {
    return normalized(value, 0);
}

inline constexpr std::int64_t exponentLimit = FloatExp::exponentLimit;

[[nodiscard]] inline FloatExp operator*(FloatExp a, FloatExp b) noexcept {
    if (a.isZero() || b.isZero()) {
        return {};
    }
    double m = a.m * b.m;
    std::int64_t e = a.e + b.e;
    if (std::fabs(m) < 0.5) {
        m *= 2.0;
        --e;
    }
    // Exponents stay within 2^50, so that no sum of two overflows: beyond, a product is infinite or zero (a bound
    // that grew beyond all use, or a value beyond all weight).
    if (e > exponentLimit) {
        return FloatExp{std::copysign(INFINITY, m), exponentLimit};
    }
    if (e < -exponentLimit) {
        return {};
    }
    return FloatExp{m, e};
}

[[nodiscard]] inline FloatExp operator+(FloatExp a, FloatExp b) noexcept {
    if (a.isZero()) {
        return b;
    }
    if (b.isZero()) {
        return a;
    }
    if (a.e < b.e) {
        const FloatExp larger = b;
        b = a;
        a = larger;
    }
    // Below 2^-1022 of the larger, the smaller changes the sum by less than its rounding.
    const std::int64_t shift = b.e - a.e;
    if (shift < -1022) {
        return a;
    }
    return normalized(a.m + b.m * powerOfTwo(shift), a.e);
}

[[nodiscard]] inline FloatExp operator-(FloatExp a) noexcept {
    return FloatExp{-a.m, a.e};
}

[[nodiscard]] inline FloatExp operator-(FloatExp a, FloatExp b) noexcept {
    return a + -b;
}

[[nodiscard]] inline FloatExp abs(FloatExp a) noexcept {
    return FloatExp{std::fabs(a.m), a.e};
}

// The square root of a non-negative value.
[[nodiscard]] inline FloatExp sqrt(FloatExp a) noexcept {
    if (a.isZero()) {
        return a;
    }
    const bool odd = (a.e & 1) != 0;
    return normalized(std::sqrt(odd ? 2.0 * a.m : a.m), (odd ? a.e - 1 : a.e) / 2);
}

// Whether |a| < |b|.
[[nodiscard]] inline bool smaller(FloatExp a, FloatExp b) noexcept {
    if (a.isZero() || b.isZero()) {
        return !b.isZero();
    }
    return a.e != b.e ? a.e < b.e : std::fabs(a.m) < std::fabs(b.m);
}

}  // namespace engine::exact
