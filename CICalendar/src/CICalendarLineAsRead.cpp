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

// The parts of a RECUR value, in upper case and in order: readers keep them by name.
std::vector<std::string> RuleParts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    parts.push_back(Upper(text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + 1;
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

bool SameValue(const std::string& name, const std::string& type, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (type == "TEXT") {
    if (name == "CATEGORIES" || name == "RESOURCES") return TextItems(a) == TextItems(b);
    return Unescape(a, 0, a.size()) == Unescape(b, 0, b.size());
  }
  if (type == "RECUR") return RuleParts(a) == RuleParts(b);
  return false;
}

}  // namespace

bool ReadAlike(const std::string& stored, const std::string& written) {
  if (stored == written) return true;
  Line a;
  Line b;
  if (!Split(stored, a) || !Split(written, b)) return false;
  if (a.name != b.name) return false;
  const std::string type = TakeType(a);
  if (TakeType(b) != type) return false;
  if (a.parameters.size() != b.parameters.size()) return false;
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    if (a.parameters[i].name != b.parameters[i].name || a.parameters[i].values != b.parameters[i].values)
      return false;
  }
  return SameValue(a.name, type, a.value, b.value);
}

}  // namespace asread
}  // namespace iCal
