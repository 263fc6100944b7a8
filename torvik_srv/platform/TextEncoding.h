#pragma once
// Text encodings of the log. The log is UTF-8 on this platform, while the storage library holds some of its
// texts (the SelectException messages among them) in code page 932, the encoding the companion programs and
// their tools expect; such a text is converted where it is logged, with the system's iconv.
//
// Stateless and safe to call from any thread (each conversion opens a converter of its own).

#include <optional>
#include <string>
#include <string_view>

namespace Torvik {

// True when `text` is well-formed UTF-8 (plain ASCII included).
bool isUtf8(std::string_view text);

// `text` read as code page 932, in UTF-8; none when it holds a byte sequence that code page 932 does not
// define, or the system offers no such conversion.
std::optional<std::string> utf8FromCodePage932(std::string_view text);

}  // namespace Torvik
