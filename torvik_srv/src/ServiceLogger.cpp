#include "ServiceLogger.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Util/Application.h>

#include "TextEncoding.h"

namespace Torvik {

Poco::Logger& serviceLogger()
{
    // The framework offers no test for an application object other than asking for it.
    try {
        return Poco::Util::Application::instance().logger();
    } catch (const Poco::NullPointerException&) {
        return Poco::Logger::get("torvik_qyx_srv");
    }
}

std::string loggableText(const std::string& text)
{
    if (isUtf8(text)) return text;
    return utf8FromCodePage932(text).value_or(text);
}

std::string exceptionText(const std::exception& error)
{
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&error)) return loggableText(poco->displayText());
    return loggableText(error.what());
}

}  // namespace Torvik
