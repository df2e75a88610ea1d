// The error of a layout description that does not parse or does not fit its form.
#pragma once

#include <string>

#include "rtl/Exception.h"

namespace vcl {

class ELayoutError : public rtl::Exception {
public:
    ELayoutError(const std::string& source, int line, const std::string& text);

    [[nodiscard]] int line() const noexcept { return line_; }

private:
    int line_ = 0;
};

}  // namespace vcl
