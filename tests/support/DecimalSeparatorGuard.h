// Sets the run-time library's decimal separator for a scope and puts the previous one back at its end.
#pragma once

#include <string>
#include <utility>

#include "rtl/NumberFormat.h"

class DecimalSeparatorGuard {
public:
    explicit DecimalSeparatorGuard(std::string separator) : saved_(rtl::decimalSeparator()) {
        rtl::setDecimalSeparator(std::move(separator));
    }
    ~DecimalSeparatorGuard() { rtl::setDecimalSeparator(saved_); }
    DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
    DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;

private:
    std::string saved_;
};
