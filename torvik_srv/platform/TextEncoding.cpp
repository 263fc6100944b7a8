#include "TextEncoding.h"

#include <iconv.h>

namespace Torvik {

namespace {

// Length of the UTF-8 sequence that `lead` begins, 0 for a byte that cannot begin one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

bool isUtf8(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = sequenceLength(lead);
        if (length == 0 || at + length > text.size()) return false;
        for (int i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        }
        if (length > 1) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            // Overlong forms, the surrogates and code points past U+10FFFF.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

std::optional<std::string> utf8FromCodePage932(std::string_view text)
{
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Every character of code page 932 (one or two bytes) takes at most three bytes in UTF-8, and the
    // encoding has no shift state, so one call into a buffer of that size converts the whole text.
    std::string converted(text.size() * 3, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* out = converted.data();
    size_t outLeft = converted.size();
    const size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    converted.resize(converted.size() - outLeft);
    return converted;
}

}  // namespace Torvik
