// The run-time library's exception classes; every failure reaches the error box as one of these.
#pragma once

#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    [[nodiscard]] const std::string& message() const noexcept { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EOverflow : public Exception {
public:
    EOverflow();
};

// The errno of a failure that the system reported, for a caller that words it its own way; the message stays the
// library's.
class SystemFailure {
public:
    explicit SystemFailure(int systemError) noexcept : systemError_(systemError) {}
    [[nodiscard]] int systemError() const noexcept { return systemError_; }

private:
    int systemError_;
};

class EFCreateError : public Exception, public SystemFailure {
public:
    // fullPath: the file name expanded to a full path; reason: the system's text for systemError.
    EFCreateError(const std::string& fullPath, const std::string& reason, int systemError);
};

class EWriteError : public Exception, public SystemFailure {
public:
    explicit EWriteError(int systemError);
};

// The message for an exception that carries none we can read: one not derived from std::exception.
inline constexpr const char* unknownExceptionMessage = "Unknown exception";

// The message as an error box shows it: a full stop appended when the last character sorts after ".".
[[nodiscard]] std::string displayMessage(const std::string& message);

}  // namespace rtl
