/*
 * Checks whether a value's text reads in whole, with one check per value kind; each walks the text
 * by index and refuses a text that ends early. DurationPart reads one number and its unit letter
 * for Duration, and Period combines DateTime with either DateTime or Duration.
 */
#include "CICalendarReadable.h"

#include <cstddef>
#include <cstdint>

#include "CICalendarDecimal.h"

namespace iCal {
namespace readable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The caller keeps from + count within the text; DateTime and UTCOffset check the size before
// calling.
bool Digits(const std::string& text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

// A run of digits at pos that fits 32 bits, followed by one of `units`; moves past both and
// gives the unit.
bool DurationPart(const std::string& text, std::size_t& pos, const char* units, char& unit) {
  const std::size_t first = pos;
  uint64_t value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    // The check runs after every digit, so a long run of digits is refused before the uint64_t can
    // overflow.
    if (value > 0xFFFFFFFFull) return false;
    ++pos;
  }
  // A part needs at least one digit and a unit letter after it: "P5" and "PD" both fail here.
  if (pos == first || pos >= text.size()) return false;
  for (const char* u = units; *u != '\0'; ++u) {
    if (text[pos] == *u) {
      unit = *u;
      ++pos;
      return true;
    }
  }
  return false;
}

}  // namespace

bool Duration(const std::string& text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  if (pos >= text.size() || text[pos] != 'P') return false;
  ++pos;
  char unit = '\0';
  if (pos < text.size() && text[pos] != 'T') {
    if (!DurationPart(text, pos, "WD", unit)) return false;
    // Weeks must end the text, while days may be followed by a time part: "P2W" and "P1D" pass,
    // but "P2WT1H" fails.
    if (unit == 'W' || pos == text.size()) return pos == text.size();
  }
  if (pos >= text.size() || text[pos] != 'T') return false;
  ++pos;
  const char* units = "HMS";
  do {
    if (!DurationPart(text, pos, units, unit)) return false;
    // Each unit narrows the next, so "PT1H30M" passes and "PT30M1H" fails at the H; the loop stops
    // at the end of the text or after S.
    units = unit == 'H' ? "MS" : "S";
  } while (pos < text.size() && unit != 'S');
  return pos == text.size();
}

bool DateTime(const std::string& text) {
  if (text.size() == 8) return Digits(text, 0, 8);
  if (text.size() != 15 && text.size() != 16) return false;
  return Digits(text, 0, 8) && text[8] == 'T' && Digits(text, 9, 6) &&
         (text.size() == 15 || text[15] == 'Z');
}

bool Integer(const std::string& text) {
  std::size_t pos = 0;
  const decimal::Number n = decimal::Read(text, pos, text.size());
  return n.digits && n.fits && pos == text.size();
}

bool UTCOffset(const std::string& text) {
  return (text.size() == 5 || text.size() == 7) && (text[0] == '+' || text[0] == '-') &&
         Digits(text, 1, text.size() - 1);
}

bool Period(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || !DateTime(text.substr(0, slash))) return false;
  const std::string rest = text.substr(slash + 1);
  // A signed duration after the slash, such as "+P1D", does not start with P, so it goes to
  // DateTime and fails.
  return !rest.empty() && rest[0] == 'P' ? Duration(rest) : DateTime(rest);
}

}  // namespace readable
}  // namespace iCal
