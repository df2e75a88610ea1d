// The user's number format, set once at start-up by the program and explicitly by tests.
#include "rtl/NumberFormat.h"

#include <utility>

namespace rtl {
namespace {
std::string& separatorStore() {
    static std::string separator = ".";
    return separator;
}
}  // namespace

const std::string& decimalSeparator() {
    return separatorStore();
}

void setDecimalSeparator(std::string separator) {
    separatorStore() = std::move(separator);
}

}  // namespace rtl
