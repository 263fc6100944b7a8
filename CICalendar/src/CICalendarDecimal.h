// The one reader of signed decimal numbers in value and rule texts, the way the C library's
// strtol reads them on a platform with a 32-bit long: leading white space, one optional sign,
// digits up to the first other byte. Internal to the library; pure functions, safe from any
// thread.
#ifndef CICALENDAR_CICALENDARDECIMAL_H
#define CICALENDAR_CICALENDARDECIMAL_H

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace iCal {
namespace decimal {

struct Number {
  // Saturated to the 32-bit range when the digits leave it.
  int32_t value = 0;
  // False when no digit followed the blanks and the sign: then nothing is consumed.
  bool digits = false;
  // False when the number does not fit 32 bits (all its digits are still consumed).
  bool fits = true;
};

// Reads from `pos` up to `end` (at most the text's size) and moves `pos` past the digits.
inline Number Read(const std::string& text, std::size_t& pos, std::size_t end) {
  Number result;
  std::size_t i = pos;
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= end || text[i] < '0' || text[i] > '9') return result;
  const int64_t bound = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude <= bound) magnitude = magnitude * 10 + (text[i] - '0');
  }
  result.digits = true;
  if (magnitude > bound) {
    result.fits = false;
    magnitude = bound;
  }
  result.value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  pos = i;
  return result;
}

// The number in the fixed field [start, start + length) of a text at least that long.
inline int32_t Field(const std::string& text, std::size_t start, std::size_t length) {
  return Read(text, start, start + length).value;
}

}  // namespace decimal
}  // namespace iCal

#endif
