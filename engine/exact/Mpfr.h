// An MPFR number that frees itself, and the conversions the exact arithmetic takes from it.
#pragma once

#include <mpfr.h>

#include <string>

#include "engine/exact/FloatExp.h"
#include "rtl/FloatConvert.h"

namespace engine::exact {

class Mpfr {
public:
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    Mpfr(mpfr_prec_t precision, const Mpfr& value) : Mpfr(precision) { mpfr_set(value_, value.value_, MPFR_RNDN); }
    ~Mpfr() { mpfr_clear(value_); }
    Mpfr(const Mpfr& other) : Mpfr(mpfr_get_prec(other.value_), other) {}
    Mpfr& operator=(const Mpfr& other) {
        if (this != &other) {
            mpfr_set_prec(value_, mpfr_get_prec(other.value_));
            mpfr_set(value_, other.value_, MPFR_RNDN);
        }
        return *this;
    }
    Mpfr(Mpfr&&) = delete;
    Mpfr& operator=(Mpfr&&) = delete;

    [[nodiscard]] mpfr_ptr get() noexcept { return value_; }
    [[nodiscard]] mpfr_srcptr get() const noexcept { return value_; }

private:
    mpfr_t value_;
};

// The value rounded to a FloatExp: relative error at most 2^-53.
[[nodiscard]] inline FloatExp floatExpOf(mpfr_srcptr value) {
    if (mpfr_zero_p(value) != 0) {
        return {};
    }
    long exponent = 0;
    const double mantissa = mpfr_get_d_2exp(&exponent, value, MPFR_RNDN);
    // mpfr_get_d_2exp rounds into [0.5, 1), up to 1 itself.
    return normalized(mantissa, exponent);
}

// The decimal number into `value` at its precision, rounded to nearest; whether that was exact.
inline bool setDecimal(mpfr_ptr value, const rtl::DecimalNumber& number) {
    if (number.digits.empty()) {
        mpfr_set_zero(value, number.negative ? -1 : 1);
        return true;
    }
    const std::string text = (number.negative ? "-0." : "0.") + number.digits + "e" + std::to_string(number.exponent);
    // The text is of mpfr_strtofr's grammar, so all of it is read; a value beyond MPFR's exponents is not exact.
    const int ternary = mpfr_strtofr(value, text.c_str(), nullptr, 10, MPFR_RNDN);
    return ternary == 0 && mpfr_number_p(value) != 0 && mpfr_zero_p(value) == 0;
}

}  // namespace engine::exact
