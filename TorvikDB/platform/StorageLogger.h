#pragma once
// Where the storage library writes its framework log lines: the application's logger when a
// Poco::Util::Application exists, else the named logger "TorvikDB", so the library runs without an application.

namespace Poco {
class Logger;
}

namespace Torvik {

Poco::Logger& storageLogger();

}  // namespace Torvik
