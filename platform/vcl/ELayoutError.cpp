// The message of a layout error names the description and the line it concerns.
#include "vcl/ELayoutError.h"

namespace vcl {

ELayoutError::ELayoutError(const std::string& source, int line, const std::string& text)
    : rtl::Exception(source + ", line " + std::to_string(line) + ": " + text), line_(line) {}

}  // namespace vcl
