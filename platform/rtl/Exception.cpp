// Messages of the run-time library's exceptions.
#include "rtl/Exception.h"

#include <utility>

namespace rtl {

Exception::Exception(std::string message) : message_(std::move(message)) {}

EOverflow::EOverflow() : Exception("Floating point overflow") {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason, int systemError)
    : Exception("Cannot create file \"" + fullPath + "\". " + reason), SystemFailure(systemError) {}

EWriteError::EWriteError(int systemError) : Exception("Stream write error"), SystemFailure(systemError) {}

std::string displayMessage(const std::string& message) {
    // Compared as unsigned so that the lead bytes of UTF-8 characters sort after ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
        return message + ".";
    }
    return message;
}

}  // namespace rtl
