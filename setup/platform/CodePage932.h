// Conversion between the launcher's code page 932 texts and UTF-8, through iconv. Stateless and
// thread-safe (each call opens its own converter).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Torvik::Setup {

// Nothing when the text holds a byte sequence that the source encoding does not define, or when the
// system has no such conversion.
std::optional<std::string> Cp932ToUtf8(std::string_view text);
std::optional<std::string> Utf8ToCp932(std::string_view text);

}  // namespace Torvik::Setup
