#include "CICalendarLineAsRead.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace iCal {
namespace asread {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

struct Parameter {
  std::string name;  // upper case
  std::vector<std::string> values;
};

struct Line {
  std::string name;  // upper case
  std::vector<Parameter> parameters;
  std::string value;
};

// A line taken apart as other readers do: the name up to ";" or ":", each parameter's values
// quoted (up to the next quote, nothing escaped) or up to the next ",", ";" or ":", and the
// value after the colon that ends the parameters.
bool Split(const std::string& text, Line& line) {
  const std::size_t size = text.size();
  std::size_t pos = text.find_first_of(";:");
  if (pos == std::string::npos || pos == 0) return false;
  line.name = Upper(text.substr(0, pos));
  while (text[pos] == ';') {
    const std::size_t equals = text.find_first_of("=;:", pos + 1);
    if (equals == std::string::npos || text[equals] != '=') return false;
    Parameter parameter;
    parameter.name = Upper(text.substr(pos + 1, equals - pos - 1));
    pos = equals;
    do {
      ++pos;  // the "=" or ","
      if (pos < size && text[pos] == '"') {
        const std::size_t quote = text.find('"', pos + 1);
        if (quote == std::string::npos) return false;
        parameter.values.emplace_back(text, pos + 1, quote - pos - 1);
        pos = quote + 1;
      } else {
        const std::size_t end = std::min(text.find_first_of(",;:", pos), size);
        parameter.values.emplace_back(text, pos, end - pos);
        pos = end;
      }
      if (pos >= size) return false;
    } while (text[pos] == ',');
    line.parameters.push_back(std::move(parameter));
    if (text[pos] != ';' && text[pos] != ':') return false;
  }
  line.value.assign(text, pos + 1, std::string::npos);
  return true;
}

// The type other readers give a property of this (upper-case) name without a VALUE parameter.
const char* DefaultType(const std::string& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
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
    if (name == entry.first) return entry.second;
  return "TEXT";
}

// The type the line's value is read as, and its parameters without VALUE, ordered by name
// (the values of one name keep their order).
std::string TakeType(Line& line) {
  std::string type = DefaultType(line.name);
  std::vector<Parameter> kept;
  for (Parameter& parameter : line.parameters) {
    if (parameter.name == "VALUE" && parameter.values.size() == 1) {
      type = Upper(parameter.values.front());
      continue;
    }
    kept.push_back(std::move(parameter));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Parameter& a, const Parameter& b) { return a.name < b.name; });
  line.parameters = std::move(kept);
  return type;
}

// TEXT unescaping as other readers do it: "\\", "\,", "\;", "\n" and "\N" stand for one byte;
// any other backslash stays.
std::string Unescape(const std::string& text, std::size_t from, std::size_t to) {
  std::string out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < to) {
      const char next = text[i + 1];
      if (next == '\\' || next == ',' || next == ';') {
        out += next;
        ++i;
        continue;
      }
      if (next == 'n' || next == 'N') {
        out += '\n';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Items of a TEXT list: split at commas without a backslash, each unescaped.
std::vector<std::string> TextItems(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == ',') {
      items.push_back(Unescape(text, start, i));
      start = i + 1;
    }
  }
  items.push_back(Unescape(text, start, text.size()));
  return items;
}

// The parts of a RECUR value in upper case, ordered: readers keep them by name. A part that
// says what is meant anyway (INTERVAL=1, WKST=MO) is left out, and a "+" before a day's
// number dropped.
std::vector<std::string> RuleParts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::string part = Upper(text.substr(start, end - start));
    if (part.compare(0, 6, "BYDAY=") == 0) {
      std::string days = "BYDAY=";
      for (std::size_t i = 6; i < part.size(); ++i)
        if (!(part[i] == '+' && (i == 6 || part[i - 1] == ','))) days += part[i];
      part = std::move(days);
    }
    if (part != "INTERVAL=1" && part != "WKST=MO") parts.push_back(std::move(part));
    if (end == text.size()) break;
    start = end + 1;
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

// Reads digits at `pos` into `number`; false when there are none.
bool Number(const std::string& text, std::size_t& pos, long long& number) {
  const std::size_t first = pos;
  number = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - first < 12)
    number = number * 10 + (text[pos++] - '0');
  return pos != first;
}

// A DURATION as its signed number of seconds ("P" alone is none).
bool DurationSeconds(const std::string& text, long long& seconds) {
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
bool OffsetSeconds(const std::string& text, long long& seconds) {
  if ((text.size() != 5 && text.size() != 7) || (text[0] != '+' && text[0] != '-')) return false;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const auto two = [&text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  seconds = two(1) * 3600 + two(3) * 60 + (text.size() == 7 ? two(5) : 0);
  if (text[0] == '-') seconds = -seconds;
  return true;
}

bool SameValue(const std::string& name, const std::string& type, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (type == "TEXT") {
    if (name == "CATEGORIES" || name == "RESOURCES") return TextItems(a) == TextItems(b);
    return Unescape(a, 0, a.size()) == Unescape(b, 0, b.size());
  }
  if (type == "RECUR") return RuleParts(a) == RuleParts(b);
  long long x = 0;
  long long y = 0;
  if (type == "DURATION") return DurationSeconds(a, x) && DurationSeconds(b, y) && x == y;
  if (type == "UTC-OFFSET") return OffsetSeconds(a, x) && OffsetSeconds(b, y) && x == y;
  return false;
}

// DATE and DATE-TIME values are told apart by their text: "20240101" is a date either way.
bool DateOrDateTime(const std::string& type) { return type == "DATE" || type == "DATE-TIME"; }

}  // namespace

bool ReadAlike(const std::string& stored, const std::string& written) {
  if (stored == written) return true;
  Line a;
  Line b;
  if (!Split(stored, a) || !Split(written, b)) return false;
  if (a.name != b.name) return false;
  const std::string type = TakeType(a);
  const std::string otherType = TakeType(b);
  if (otherType != type && !(DateOrDateTime(type) && DateOrDateTime(otherType))) return false;
  if (a.parameters.size() != b.parameters.size()) return false;
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    if (a.parameters[i].name != b.parameters[i].name || a.parameters[i].values != b.parameters[i].values)
      return false;
  }
  return SameValue(a.name, type, a.value, b.value);
}

}  // namespace asread
}  // namespace iCal
