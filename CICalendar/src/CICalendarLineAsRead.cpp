#include "CICalendarLineAsRead.h"

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

namespace iCal {
namespace asread {

namespace {

char UpperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares two texts as their upper-case forms compare byte for byte, without making them.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(UpperByte(a[i]));
    const auto y = static_cast<unsigned char>(UpperByte(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool EqualUpper(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareUpper(a, b) == 0; }

// The first position from `pos` of one of the bytes Set, or npos: what find_first_of finds,
// without searching the set with a call for every byte of the text.
template <char... Set>
std::size_t FindAny(std::string_view text, std::size_t pos) {
  for (; pos < text.size(); ++pos)
    if (((text[pos] == Set) || ...)) return pos;
  return std::string_view::npos;
}

struct Parameter {
  std::string_view name;    // as written
  std::string_view values;  // the text of its values, quotes and commas included
};

// A line taken apart, its parts seen in the line's own text. The parameters live in the
// arena of one comparison.
struct Line {
  // Room for the parameters most lines have, taken from the arena at once.
  explicit Line(std::pmr::memory_resource* arena) : parameters(arena) { parameters.reserve(8); }
  std::string_view name;  // as written
  std::pmr::vector<Parameter> parameters;
  std::string_view value;
};

// One parameter value at `pos`: quoted (up to the next quote, nothing escaped) or up to the
// next ",", ";" or ":". Leaves `pos` after it; false for a quote that is not closed.
bool NextParameterValue(std::string_view text, std::size_t& pos, std::string_view& value) {
  if (pos < text.size() && text[pos] == '"') {
    const std::size_t quote = text.find('"', pos + 1);
    if (quote == std::string_view::npos) return false;
    value = text.substr(pos + 1, quote - pos - 1);
    pos = quote + 1;
    return true;
  }
  const std::size_t end = std::min(FindAny<',', ';', ':'>(text, pos), text.size());
  value = text.substr(pos, end - pos);
  pos = end;
  return true;
}

// A line taken apart as other readers do: the name up to ";" or ":", each parameter's values
// one by one as NextParameterValue reads them, and the value after the colon that ends the
// parameters.
bool Split(std::string_view text, Line& line) {
  const std::size_t size = text.size();
  std::size_t pos = FindAny<';', ':'>(text, 0);
  if (pos == std::string_view::npos || pos == 0) return false;
  line.name = text.substr(0, pos);
  while (text[pos] == ';') {
    const std::size_t equals = FindAny<'=', ';', ':'>(text, pos + 1);
    if (equals == std::string_view::npos || text[equals] != '=') return false;
    Parameter parameter;
    parameter.name = text.substr(pos + 1, equals - pos - 1);
    pos = equals;
    std::string_view value;
    do {
      ++pos;  // the "=" or ","
      if (!NextParameterValue(text, pos, value) || pos >= size) return false;
    } while (text[pos] == ',');
    parameter.values = text.substr(equals + 1, pos - equals - 1);
    line.parameters.push_back(parameter);
    if (text[pos] != ';' && text[pos] != ':') return false;
  }
  line.value = text.substr(pos + 1);
  return true;
}

// Whether the values of two parameters (as Split keeps them) are the same, in the same order.
bool SameParameterValues(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    std::string_view x;
    std::string_view y;
    // Split read both texts already: every quote in them is closed.
    NextParameterValue(a, i, x);
    NextParameterValue(b, j, y);
    if (x != y) return false;
    const bool more = i < a.size();  // at a ","
    if (more != (j < b.size())) return false;
    if (!more) return true;
    ++i;
    ++j;
  }
}

// The only value of a parameter, if it has one value.
bool OnlyValue(std::string_view values, std::string_view& value) {
  std::size_t pos = 0;
  return NextParameterValue(values, pos, value) && pos == values.size();
}

// The type other readers give a property of this name without a VALUE parameter.
std::string_view DefaultType(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"DTSTART", "DATE-TIME"},     {"DTEND", "DATE-TIME"},      {"DUE", "DATE-TIME"},
      {"RECURRENCE-ID", "DATE-TIME"}, {"EXDATE", "DATE-TIME"},   {"RDATE", "DATE-TIME"},
      {"CREATED", "DATE-TIME"},     {"DTSTAMP", "DATE-TIME"},    {"LAST-MODIFIED", "DATE-TIME"},
      {"COMPLETED", "DATE-TIME"},   {"DURATION", "DURATION"},    {"TRIGGER", "DURATION"},
      {"RRULE", "RECUR"},           {"EXRULE", "RECUR"},         {"ATTENDEE", "CAL-ADDRESS"},
      {"ORGANIZER", "CAL-ADDRESS"}, {"URL", "URI"},              {"ATTACH", "URI"},
      {"TZURL", "URI"},             {"PRIORITY", "INTEGER"},     {"SEQUENCE", "INTEGER"},
      {"REPEAT", "INTEGER"},        {"PERCENT-COMPLETE", "INTEGER"}, {"TZOFFSETFROM", "UTC-OFFSET"},
      {"TZOFFSETTO", "UTC-OFFSET"}, {"FREEBUSY", "PERIOD"},      {"GEO", "FLOAT"},
  };
  for (const auto& entry : kTypes)
    if (EqualUpper(name, entry.first)) return entry.second;
  return "TEXT";
}

// The type the line's value is read as (in the case it is written in), and its parameters
// without VALUE, ordered by name in any case (the values of one name keep their order).
std::string_view TakeType(Line& line) {
  std::string_view type = DefaultType(line.name);
  const auto isType = [&type](const Parameter& parameter) {
    std::string_view word;
    if (!EqualUpper(parameter.name, "VALUE") || !OnlyValue(parameter.values, word)) return false;
    type = word;
    return true;
  };
  // remove_if visits the parameters in order, so the last VALUE names the type.
  line.parameters.erase(std::remove_if(line.parameters.begin(), line.parameters.end(), isType),
                        line.parameters.end());
  // Parameters of one name keep their order: the earlier in the line comes first. (A stable
  // sort would take a buffer from the heap.)
  std::sort(line.parameters.begin(), line.parameters.end(), [](const Parameter& a, const Parameter& b) {
    const int order = CompareUpper(a.name, b.name);
    return order != 0 ? order < 0 : a.name.data() < b.name.data();
  });
  return type;
}

// The next byte of a TEXT value at `pos` as other readers unescape it: "\\", "\,", "\;",
// "\n" and "\N" stand for one byte; any other backslash stays. False at the end.
bool NextUnescaped(std::string_view text, std::size_t& pos, char& byte) {
  if (pos >= text.size()) return false;
  byte = text[pos++];
  if (byte == '\\' && pos < text.size()) {
    const char next = text[pos];
    if (next == '\\' || next == ',' || next == ';') {
      byte = next;
      ++pos;
    } else if (next == 'n' || next == 'N') {
      byte = '\n';
      ++pos;
    }
  }
  return true;
}

bool SameUnescaped(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  char x = 0;
  char y = 0;
  for (;;) {
    const bool more = NextUnescaped(a, i, x);
    if (more != NextUnescaped(b, j, y)) return false;
    if (!more) return true;
    if (x != y) return false;
  }
}

// The next item of a TEXT list at `pos`, up to a comma without a backslash (the text has at
// least one item, maybe empty). False when there is none left.
bool NextTextItem(std::string_view text, std::size_t& pos, std::string_view& item) {
  if (pos > text.size()) return false;
  std::size_t end = pos;
  while (end < text.size() && text[end] != ',') end += text[end] == '\\' ? 2 : 1;
  end = std::min(end, text.size());
  item = text.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

// Items of two TEXT lists, each unescaped, one by one.
bool SameTextItems(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  std::string_view x;
  std::string_view y;
  for (;;) {
    const bool more = NextTextItem(a, i, x);
    if (more != NextTextItem(b, j, y)) return false;
    if (!more) return true;
    if (!SameUnescaped(x, y)) return false;
  }
}

// The parts of a RECUR value in upper case, ordered: readers keep them by name. A part that
// says what is meant anyway (INTERVAL=1, WKST=MO) is left out, and a "+" before a day's
// number dropped.
std::pmr::vector<std::pmr::string> RuleParts(std::string_view text, std::pmr::memory_resource* arena) {
  std::pmr::vector<std::pmr::string> parts(arena);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::pmr::string part(arena);
    part.reserve(end - start);
    const bool days = CompareUpper(text.substr(start, std::min<std::size_t>(6, end - start)), "BYDAY=") == 0;
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t at = i - start;
      if (days && at >= 6 && text[i] == '+' && (at == 6 || text[i - 1] == ',')) continue;
      part += UpperByte(text[i]);
    }
    if (part != "INTERVAL=1" && part != "WKST=MO") parts.push_back(std::move(part));
    if (end == text.size()) break;
    start = end + 1;
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Reads digits at `pos` into `number`; false when there are none.
bool Number(std::string_view text, std::size_t& pos, long long& number) {
  const std::size_t first = pos;
  number = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - first < 12)
    number = number * 10 + (text[pos++] - '0');
  return pos != first;
}

// A DURATION as its signed number of seconds ("P" alone is none).
bool DurationSeconds(std::string_view text, long long& seconds) {
  std::size_t pos = 0;
  long long sign = 1;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) sign = text[pos++] == '-' ? -1 : 1;
  if (pos >= text.size() || text[pos++] != 'P') return false;
  seconds = 0;
  bool time = false;
  while (pos < text.size()) {
    if (text[pos] == 'T' && !time) {
      time = true;
      ++pos;
      continue;
    }
    long long n = 0;
    if (!Number(text, pos, n) || pos >= text.size()) return false;
    const char unit = text[pos++];
    if (unit == 'W' && !time) seconds += n * 604800;
    else if (unit == 'D' && !time) seconds += n * 86400;
    else if (unit == 'H' && time) seconds += n * 3600;
    else if (unit == 'M' && time) seconds += n * 60;
    else if (unit == 'S' && time) seconds += n;
    else return false;
  }
  seconds *= sign;
  return true;
}

// A UTC-OFFSET (+HHMM or +HHMMSS) as its signed number of seconds: -0000 is +0000.
bool OffsetSeconds(std::string_view text, long long& seconds) {
  if ((text.size() != 5 && text.size() != 7) || (text[0] != '+' && text[0] != '-')) return false;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const auto two = [&text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  seconds = two(1) * 3600 + two(3) * 60 + (text.size() == 7 ? two(5) : 0);
  if (text[0] == '-') seconds = -seconds;
  return true;
}

bool SameValue(std::string_view name, std::string_view type, std::string_view a, std::string_view b,
               std::pmr::memory_resource* arena) {
  if (a == b) return true;
  if (EqualUpper(type, "TEXT")) {
    if (EqualUpper(name, "CATEGORIES") || EqualUpper(name, "RESOURCES")) return SameTextItems(a, b);
    return SameUnescaped(a, b);
  }
  if (EqualUpper(type, "RECUR")) return RuleParts(a, arena) == RuleParts(b, arena);
  long long x = 0;
  long long y = 0;
  if (EqualUpper(type, "DURATION")) return DurationSeconds(a, x) && DurationSeconds(b, y) && x == y;
  if (EqualUpper(type, "UTC-OFFSET")) return OffsetSeconds(a, x) && OffsetSeconds(b, y) && x == y;
  return false;
}

// DATE and DATE-TIME values are told apart by their text: "20240101" is a date either way.
bool DateOrDateTime(std::string_view type) { return EqualUpper(type, "DATE") || EqualUpper(type, "DATE-TIME"); }

}  // namespace

bool ReadAlike(const std::string& stored, const std::string& written) {
  if (stored == written) return true;
  // What the comparison keeps (the parameters, the parts of a rule) fits here for ordinary
  // lines; more comes from the heap.
  std::byte buffer[2048];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer);
  Line a(&arena);
  Line b(&arena);
  if (!Split(stored, a) || !Split(written, b)) return false;
  if (!EqualUpper(a.name, b.name)) return false;
  const std::string_view type = TakeType(a);
  const std::string_view otherType = TakeType(b);
  if (!EqualUpper(otherType, type) && !(DateOrDateTime(type) && DateOrDateTime(otherType))) return false;
  if (a.parameters.size() != b.parameters.size()) return false;
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    if (!EqualUpper(a.parameters[i].name, b.parameters[i].name) ||
        !SameParameterValues(a.parameters[i].values, b.parameters[i].values))
      return false;
  }
  return SameValue(a.name, type, a.value, b.value, &arena);
}

}  // namespace asread
}  // namespace iCal
