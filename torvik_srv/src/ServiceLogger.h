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

// The text of a log line about `error`: a framework exception's display text (its what() names only the
// class), else what().
std::string exceptionText(const std::exception& error);

}  // namespace Torvik
