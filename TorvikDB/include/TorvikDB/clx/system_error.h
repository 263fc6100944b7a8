#pragma once
// clx::system_error: the error raised when an operating-system primitive behind the clx utilities fails
// (today only the creation of a clx::basic_mutex). It carries the operation's message and the system's
// error code. Not thread-safe: what() caches its composed text in the object.

#include <stdexcept>
#include <string>

namespace clx {

class system_error : public std::runtime_error {
public:
    // The code is the calling thread's errno at construction.
    explicit system_error(const std::string& message);
    system_error(const std::string& message, int code);
    ~system_error() override;

    // On a const object (or through std::exception) what() gives the message alone.
    using std::runtime_error::what;

    // The message (or "Unknown exception" when it is empty), ": " and the system's text for `code`.
    // The returned text lives as long as this error.
    virtual const char* what();

    int code;
    std::string text;
};

}  // namespace clx
