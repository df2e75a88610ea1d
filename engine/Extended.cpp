// The x87 extended format in software: unpack, operate exactly on wide integers, round once, pack.
// Hand-written: Boost's cpp_bin_float and MPFR have no x87 denormals and NaN rules, and Debian packages no
// library of Berkeley SoftFloat's extF80.
#include "engine/Extended.h"

#include <bit>

namespace engine {
namespace {

__extension__ using Wide = unsigned __int128;

constexpr int extendedBias = 16383;
constexpr int extendedMinExponent = 1 - extendedBias;
constexpr int extendedMaxExponent = extendedBias;
constexpr std::uint16_t extendedMaxBiased = 0x7FFF;
constexpr std::uint16_t signBit = 0x8000;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63U;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62U;
// The x87's default NaN, the negative quiet "real indefinite".
constexpr std::uint16_t indefiniteSignExponent = signBit | extendedMaxBiased;
constexpr std::uint64_t indefiniteSignificand = integerBit | quietBit;

constexpr int doubleFractionBits = 52;
constexpr int doubleBias = 1023;
constexpr std::uint64_t doubleFractionMask = (std::uint64_t{1} << doubleFractionBits) - 1;
constexpr std::uint64_t doubleExponentMask = std::uint64_t{0x7FF} << doubleFractionBits;
constexpr std::uint64_t doubleSignBit = std::uint64_t{1} << 63U;
constexpr std::uint64_t doubleQuietBit = std::uint64_t{1} << (doubleFractionBits - 1);
// The double fraction's place in the extended significand, below the integer bit.
constexpr int doubleToExtendedShift = 63 - doubleFractionBits;

enum class Kind { zero, finite, infinity, nan };

// A value taken apart; a finite one is significand × 2^(exponent − 63) with the significand's bit 63 set.
struct Unpacked {
    bool negative = false;
    Kind kind = Kind::zero;
    int exponent = 0;
    std::uint64_t significand = 0;
};

[[nodiscard]] int leadingZeros(Wide value) {
    const auto high = static_cast<std::uint64_t>(value >> 64U);
    return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

[[nodiscard]] Unpacked unpack(std::uint16_t signExponent, std::uint64_t significand) {
    Unpacked value;
    value.negative = (signExponent & signBit) != 0;
    const int biased = signExponent & extendedMaxBiased;
    if (biased == extendedMaxBiased) {
        value.kind = (significand & ~integerBit) == 0 ? Kind::infinity : Kind::nan;
    } else if (significand == 0) {
        value.kind = Kind::zero;
    } else {
        // A denormal has the exponent of the smallest normal, without the integer bit.
        const int shift = std::countl_zero(significand);
        value.kind = Kind::finite;
        value.significand = significand << static_cast<unsigned>(shift);
        value.exponent = (biased == 0 ? extendedMinExponent : biased - extendedBias) - shift;
    }
    return value;
}

// A significand of `precision` bits and the exponent of its leading place, rounded; a significand below
// 2^(precision − 1) is subnormal (or zero) with the exponent of the smallest normal.
struct Rounded {
    Wide significand = 0;
    int exponent = 0;
    bool overflow = false;
};

// Rounds wide × 2^(exponent − 127), wide's bit 127 set and `sticky` telling whether nonzero bits follow it,
// to nearest even at `precision` bits with exponents minExponent to maxExponent, once, also where the
// result is subnormal.
[[nodiscard]] Rounded roundToPrecision(Wide wide, bool sticky, int exponent, int precision, int minExponent,
                                       int maxExponent) {
    int drop = 128 - precision;
    if (exponent < minExponent) {
        drop += minExponent - exponent;
        exponent = minExponent;
    }
    Wide kept = 0;
    bool roundBit = false;
    if (drop < 128) {
        kept = wide >> static_cast<unsigned>(drop);
        roundBit = ((wide >> static_cast<unsigned>(drop - 1)) & 1U) != 0;
        sticky = sticky || (wide & ((Wide{1} << static_cast<unsigned>(drop - 1)) - 1)) != 0;
    } else if (drop == 128) {
        roundBit = true;
        sticky = sticky || (wide << 1U) != 0;
    } else {
        sticky = true;
    }
    if (roundBit && (sticky || (kept & 1U) != 0)) {
        ++kept;
        if ((kept >> static_cast<unsigned>(precision)) != 0) {
            kept >>= 1U;
            ++exponent;
        }
    }
    return Rounded{kept, exponent, exponent > maxExponent};
}

// wide × 2^(exponent − 127) with `sticky` for nonzero bits below wide, rounded to the extended format.
[[nodiscard]] SoftExtended roundToExtended(bool negative, Wide wide, bool sticky, int exponent) {
    const std::uint16_t sign = negative ? signBit : 0;
    if (wide == 0) {
        return SoftExtended::fromBits(sign, 0);
    }
    const int shift = leadingZeros(wide);
    wide <<= static_cast<unsigned>(shift);
    const Rounded rounded =
        roundToPrecision(wide, sticky, exponent - shift, 64, extendedMinExponent, extendedMaxExponent);
    if (rounded.overflow) {
        return SoftExtended::fromBits(sign | extendedMaxBiased, integerBit);
    }
    const auto significand = static_cast<std::uint64_t>(rounded.significand);
    const int biased = (significand & integerBit) != 0 ? rounded.exponent + extendedBias : 0;
    return SoftExtended::fromBits(static_cast<std::uint16_t>(sign | biased), significand);
}

[[nodiscard]] SoftExtended infinity(bool negative) {
    return SoftExtended::fromBits(static_cast<std::uint16_t>((negative ? signBit : 0) | extendedMaxBiased), integerBit);
}

[[nodiscard]] SoftExtended zero(bool negative) {
    return SoftExtended::fromBits(negative ? signBit : 0, 0);
}

[[nodiscard]] SoftExtended indefinite() {
    return SoftExtended::fromBits(indefiniteSignExponent, indefiniteSignificand);
}

[[nodiscard]] bool isNan(SoftExtended value) {
    return (value.signExponent() & extendedMaxBiased) == extendedMaxBiased && (value.significand() & ~integerBit) != 0;
}

[[nodiscard]] bool isQuiet(SoftExtended nan) {
    return (nan.significand() & quietBit) != 0;
}

[[nodiscard]] SoftExtended quieted(SoftExtended nan) {
    return SoftExtended::fromBits(nan.signExponent(), nan.significand() | quietBit);
}

// The x87's choice among NaN operands, at least one of them a NaN: a quiet one over a signalling one, then
// the larger significand, then the positive sign; the result quiet.
[[nodiscard]] SoftExtended propagatedNan(SoftExtended a, SoftExtended b) {
    if (!isNan(b)) {
        return quieted(a);
    }
    if (!isNan(a)) {
        return quieted(b);
    }
    if (isQuiet(a) != isQuiet(b)) {
        return isQuiet(a) ? a : b;
    }
    if (a.significand() != b.significand()) {
        return quieted(a.significand() > b.significand() ? a : b);
    }
    return quieted(a.signExponent() < b.signExponent() ? a : b);
}

[[nodiscard]] SoftExtended unpackedSum(const Unpacked& a, const Unpacked& b) {
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == Kind::infinity && b.kind == Kind::infinity && a.negative != b.negative) {
            return indefinite();
        }
        return infinity(a.kind == Kind::infinity ? a.negative : b.negative);
    }
    if (a.kind == Kind::zero && b.kind == Kind::zero) {
        return zero(a.negative && b.negative);
    }
    if (b.kind == Kind::zero || a.kind == Kind::zero) {
        const Unpacked& value = a.kind == Kind::zero ? b : a;
        return roundToExtended(value.negative, Wide{value.significand} << 64U, false, value.exponent);
    }
    // The larger magnitude first; the smaller one shifted to it, with the bits it loses jammed into its
    // lowest bit, far below the rounding place.
    const bool aLarger = a.exponent != b.exponent ? a.exponent > b.exponent : a.significand >= b.significand;
    const Unpacked& large = aLarger ? a : b;
    const Unpacked& small = aLarger ? b : a;
    const Wide largeWide = Wide{large.significand} << 63U;
    Wide smallWide = Wide{small.significand} << 63U;
    const int distance = large.exponent - small.exponent;
    if (distance >= 128) {
        smallWide = 1;
    } else if (distance > 0) {
        const bool lost = (smallWide & ((Wide{1} << static_cast<unsigned>(distance)) - 1)) != 0;
        smallWide = (smallWide >> static_cast<unsigned>(distance)) | (lost ? 1U : 0U);
    }
    const Wide sum = large.negative == small.negative ? largeWide + smallWide : largeWide - smallWide;
    // An exact zero of two opposite values is positive, rounding to nearest.
    return roundToExtended(sum != 0 && large.negative, sum, false, large.exponent + 1);
}

}  // namespace

SoftExtended::SoftExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits & doubleSignBit) != 0;
    const auto biased = static_cast<int>((bits & doubleExponentMask) >> doubleFractionBits);
    const std::uint64_t fraction = bits & doubleFractionMask;
    const std::uint16_t sign = negative ? signBit : 0;
    if (biased == 0x7FF) {
        // A signalling NaN comes back quiet.
        const std::uint64_t payload = fraction == 0 ? 0 : (fraction << doubleToExtendedShift) | quietBit;
        *this = fromBits(sign | extendedMaxBiased, integerBit | payload);
    } else if (biased == 0) {
        *this = roundToExtended(negative, Wide{fraction} << 64U, false, 1 - doubleBias - doubleFractionBits + 63);
    } else {
        const std::uint64_t significand = (integerBit | (fraction << doubleToExtendedShift));
        *this = fromBits(static_cast<std::uint16_t>(sign | (biased - doubleBias + extendedBias)), significand);
    }
}

SoftExtended::SoftExtended(int value) {
    const bool negative = value < 0;
    // The magnitude of the most negative int too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    *this = roundToExtended(negative, Wide{magnitude} << 64U, false, 127 - 64);
}

SoftExtended SoftExtended::fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    return {signExponent, significand};
}

SoftExtended::operator double() const {
    const Unpacked value = unpack(signExponent_, significand_);
    const std::uint64_t sign = value.negative ? doubleSignBit : 0;
    switch (value.kind) {
    case Kind::zero:
        return std::bit_cast<double>(sign);
    case Kind::infinity:
        return std::bit_cast<double>(sign | doubleExponentMask);
    case Kind::nan:
        // The significand's top fraction bits, quiet.
        return std::bit_cast<double>(sign | doubleExponentMask | doubleQuietBit |
                                     ((significand_ >> doubleToExtendedShift) & doubleFractionMask));
    case Kind::finite:
        break;
    }
    const Rounded rounded =
        roundToPrecision(Wide{value.significand} << 64U, false, value.exponent, 53, 1 - doubleBias, doubleBias);
    if (rounded.overflow) {
        return std::bit_cast<double>(sign | doubleExponentMask);
    }
    const auto significand = static_cast<std::uint64_t>(rounded.significand);
    const std::uint64_t biased =
        (significand >> doubleFractionBits) != 0 ? static_cast<std::uint64_t>(rounded.exponent + doubleBias) : 0;
    return std::bit_cast<double>(sign | (biased << doubleFractionBits) | (significand & doubleFractionMask));
}

SoftExtended operator+(SoftExtended a, SoftExtended b) {
    if (isNan(a) || isNan(b)) {
        return propagatedNan(a, b);
    }
    return unpackedSum(unpack(a.signExponent_, a.significand_), unpack(b.signExponent_, b.significand_));
}

SoftExtended operator-(SoftExtended a, SoftExtended b) {
    // A NaN keeps its sign: the subtrahend is negated only when it is a number.
    if (isNan(a) || isNan(b)) {
        return propagatedNan(a, b);
    }
    Unpacked negated = unpack(b.signExponent_, b.significand_);
    negated.negative = !negated.negative;
    return unpackedSum(unpack(a.signExponent_, a.significand_), negated);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
    if (isNan(a) || isNan(b)) {
        return propagatedNan(a, b);
    }
    const Unpacked x = unpack(a.signExponent_, a.significand_);
    const Unpacked y = unpack(b.signExponent_, b.significand_);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::infinity || y.kind == Kind::infinity) {
        return x.kind == Kind::zero || y.kind == Kind::zero ? indefinite() : infinity(negative);
    }
    if (x.kind == Kind::zero || y.kind == Kind::zero) {
        return zero(negative);
    }
    // The exact product: significands of 64 bits each, below 2^128.
    const Wide product = Wide{x.significand} * y.significand;
    return roundToExtended(negative, product, false, x.exponent + y.exponent + 1);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
    if (isNan(a) || isNan(b)) {
        return propagatedNan(a, b);
    }
    const Unpacked x = unpack(a.signExponent_, a.significand_);
    const Unpacked y = unpack(b.signExponent_, b.significand_);
    const bool negative = x.negative != y.negative;
    if (x.kind == Kind::infinity) {
        return y.kind == Kind::infinity ? indefinite() : infinity(negative);
    }
    if (y.kind == Kind::infinity) {
        return zero(negative);
    }
    if (y.kind == Kind::zero) {
        return x.kind == Kind::zero ? indefinite() : infinity(negative);
    }
    if (x.kind == Kind::zero) {
        return zero(negative);
    }
    // 126 bits of the quotient of the significands in two long divisions of 64 bits each, the rest sticky.
    const Wide high = (Wide{x.significand} << 64U) / y.significand;
    const Wide highRemainder = (Wide{x.significand} << 64U) % y.significand;
    const Wide low = (highRemainder << 64U) / y.significand;
    const Wide lowRemainder = (highRemainder << 64U) % y.significand;
    const Wide quotient = (high << 62U) | (low >> 2U);
    const bool sticky = (low & 3U) != 0 || lowRemainder != 0;
    return roundToExtended(negative, quotient, sticky, x.exponent - y.exponent + 1);
}

}  // namespace engine
