/*
 * Converts text between code page 932 and UTF-8 by running it through iconv in 256-byte output
 * chunks. Each call opens and closes its own converter, so calls share no state.
 */
#include "CodePage932.h"

#include <iconv.h>

#include <cerrno>

namespace Torvik::Setup {

namespace {

// Returns nothing when iconv lacks the conversion, rejects a byte sequence or finds the input cut
// off inside a character. An empty text gives an empty string after one flushing call.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string result;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char chunk[256];
  bool ok = true;
  for (;;) {
    char* out = chunk;
    std::size_t outLeft = sizeof chunk;
    // A null input pointer flushes whatever state the converter still holds.
    const std::size_t rc = iconv(converter, inLeft > 0 ? &in : nullptr, &inLeft, &out, &outLeft);
    result.append(chunk, out);
    if (rc != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    // A full chunk is not an error: its bytes are already appended, so the loop converts on from
    // where iconv stopped.
    if (errno == E2BIG) continue;
    ok = false;
    break;
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  return Convert("UTF-8", "CP932", text);
}

std::optional<std::string> Utf8ToCp932(std::string_view text) {
  return Convert("CP932", "UTF-8", text);
}

}  // namespace Torvik::Setup
