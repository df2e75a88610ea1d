// The x87 extended format in which the grid coordinates and the zoom are formed, on every machine.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace engine {

// The x87 extended format in software: a sign, a 15-bit exponent and a 64-bit significand with an explicit
// integer bit, each operation rounded once to nearest even as the x87 does with its precision control at
// 64 bits (Linux's setting), with its denormal results, its infinities and its NaN rules: an invalid
// operation gives the negative quiet "real indefinite", a NaN operand comes back quiet, of two NaNs the
// quiet one wins, then the larger significand, then the positive one. Why: engine/EXTENDED.md.
class SoftExtended {
public:
    SoftExtended() = default;
    explicit SoftExtended(double value);
    explicit SoftExtended(int value);

    // The value of the format's 80 bits, as the x87 stores them: the sign and the biased exponent, and the
    // significand with its integer bit. Only the encodings the x87 makes itself: with an exponent other than
    // 0 and 0x7FFF the integer bit is set, with 0x7FFF too, with 0 it is clear.
    [[nodiscard]] static SoftExtended fromBits(std::uint16_t signExponent, std::uint64_t significand);
    [[nodiscard]] std::uint16_t signExponent() const { return signExponent_; }
    [[nodiscard]] std::uint64_t significand() const { return significand_; }

    // Rounded to nearest even, to a double subnormal or zero below the double range, to infinity above it.
    explicit operator double() const;

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);

private:
    SoftExtended(std::uint16_t signExponent, std::uint64_t significand)
        : signExponent_(signExponent), significand_(significand) {}

    std::uint16_t signExponent_ = 0;
    std::uint64_t significand_ = 0;
};

// The engine's extended arithmetic: the x87 itself where there is one, the same format in software elsewhere.
#if defined(__x86_64__)
using Extended = long double;
static_assert(std::numeric_limits<long double>::digits == 64, "long double is the x87 format on x86-64");
#else
using Extended = SoftExtended;
#endif

inline constexpr bool extendedIsHardware = std::is_same_v<Extended, long double>;

}  // namespace engine
