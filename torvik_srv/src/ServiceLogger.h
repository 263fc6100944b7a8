#pragma once
// The logger every part of the service writes to: the application's logger while an application object
// exists (the framework configures it from the "logging." keys), else the logger named "torvik_qyx_srv", so
// that the service's classes can be used without an application.
//
// Thread-safe, like Poco::Logger itself.

#include <exception>
#include <string>

namespace Poco {
class Logger;
}

namespace Torvik {

Poco::Logger& serviceLogger();

// A text as it can go into the log, which is UTF-8: a UTF-8 text as it is; any other is taken as code page
// 932, the encoding of the storage library's own texts, and converted; one that is not code page 932 either
// stays as it is.
std::string loggableText(const std::string& text);

// The text of a log line about `error`: a framework exception's display text (its what() names only the
// class), else what(); loggable as above.
std::string exceptionText(const std::exception& error);

}  // namespace Torvik
