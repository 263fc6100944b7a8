#pragma once
// The logger every part of the service writes to: the application's logger while an application object
// exists (the framework configures it from the "logging." keys), else the logger named "torvik_qyx_srv", so
// that the service's classes can be used without an application.
//
// Thread-safe, like Poco::Logger itself.

namespace Poco {
class Logger;
}

namespace Torvik {

Poco::Logger& serviceLogger();

}  // namespace Torvik
