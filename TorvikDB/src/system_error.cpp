/*
 * Defines an exception that keeps an error number, and whose non-const what() joins its message
 * with the system's text for that number.
 */
#include "TorvikDB/clx/system_error.h"

#include <cerrno>
#include <cstring>

namespace clx {

namespace {

// strerror_r comes in two flavours (XSI returns int, GNU returns the text); accept either.
[[maybe_unused]] const char* errorText(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
[[maybe_unused]] const char* errorText(const char* result, const char*) { return result; }

}  // namespace

// Reads errno at construction, so it must be built before anything else can change errno.
system_error::system_error(const std::string& message) : system_error(message, errno) {}

system_error::system_error(const std::string& message, int code)
    : std::runtime_error(message), code(code) {}

system_error::~system_error() = default;

const char* system_error::what() {
    const char* message = std::runtime_error::what();
    char buffer[1024] = {};
    // An empty message is shown as "Unknown exception".
    text = (message != nullptr && *message != '\0') ? message : "Unknown exception";
    text += ": ";
    text += errorText(strerror_r(code, buffer, sizeof buffer), buffer);
    return text.c_str();
}

}  // namespace clx
