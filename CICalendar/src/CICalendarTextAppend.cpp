#include "CICalendarTextAppend.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace iCal {
namespace textappend {

namespace {

// The bytes TEXT escaping replaces.
inline bool NeedsEscape(unsigned char c) {
  // Every one of them is at most a backslash (0x5C): lower-case letters and UTF-8 bytes leave at the first test.
  return c <= '\\' && (c == '\r' || c == '\n' || c == ';' || c == '\\' || c == ',');
}

void AppendTwoDigits(std::string& out, int32_t n) {
  const char digits[2] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  out.append(digits, 2);
}

bool InTwoDigits(int32_t n) { return n >= 0 && n <= 99; }

// As "<<" of an unsigned, and of a signed, 32-bit integer into a stream in the classic locale.
void AppendUnsigned(std::string& out, uint32_t magnitude, bool negative) {
  char buffer[16];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

void AppendInteger(std::string& out, int32_t n) {
  AppendUnsigned(out, n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n), n < 0);
}

// The value classes without a fast path here (and classes of callers) write through their
// own Generate into a stream kept per thread.
void AppendThroughStream(std::string& out, const CICalendarValue& value) {
  thread_local std::ostringstream stream;
  // Left empty, also when writing fails. Emptying keeps the room, so the room a large value
  // took (or any that a failed write may have taken) goes with a stream swapped in afresh.
  struct Empty {
    bool large = true;
    ~Empty() {
      if (large) {
        std::ostringstream fresh;
        stream.swap(fresh);
      } else {
        stream.str(std::string());
      }
    }
  } empty;
  stream.clear();
  // A failed write throws rather than leaving a part of the value in the text.
  stream.exceptions(std::ios::badbit | std::ios::failbit);
  value.Generate(stream);
  empty.large = stream.tellp() > static_cast<std::streamoff>(kScratchKeptRoom);
  out += stream.str();
}

}  // namespace

void AppendEscaped(std::string& out, const char* text, std::size_t length) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text + run, i - run);
    const char escaped[2] = {'\\', c == '\r' ? 'r' : (c == '\n' ? 'n' : static_cast<char>(c))};
    out.append(escaped, 2);
    run = i + 1;
  }
  out.append(text + run, length - run);
}

void AppendUnescaped(std::string& out, const char* text, std::size_t length) {
  const char* p = text;
  const char* const end = text + length;
  while (p < end) {
    const char* backslash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (backslash == nullptr) {
      out.append(p, static_cast<std::size_t>(end - p));
      return;
    }
    out.append(p, static_cast<std::size_t>(backslash - p));
    if (backslash + 1 == end) return;  // a lone final backslash is dropped
    const char c = backslash[1];
    switch (c) {
      case 'n':
      case 'N': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: out += c; break;
    }
    p = backslash + 2;
  }
}

void AppendDateTime(std::string& out, const CICalendarDateTime& dt) {
  // Years before 1000 get their leading zeros: a year padded with blanks is no date to any reader.
  const bool plain = dt.mYear >= 0 && dt.mYear <= 9999 && InTwoDigits(dt.mMonth) && InTwoDigits(dt.mDay) &&
                     (dt.mDateOnly || (InTwoDigits(dt.mHours) && InTwoDigits(dt.mMinutes) &&
                                       InTwoDigits(dt.mSeconds)));
  if (!plain) {
    // printf's own padding for fields that do not fit the fixed widths (negative, too wide).
    char buffer[96];
    if (dt.mDateOnly)
      std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", dt.mYear, dt.mMonth, dt.mDay);
    else
      std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d%s", dt.mYear, dt.mMonth, dt.mDay, dt.mHours,
                    dt.mMinutes, dt.mSeconds, dt.mTimezone.mUTC ? "Z" : "");
    out += buffer;
    return;
  }
  AppendTwoDigits(out, dt.mYear / 100);
  AppendTwoDigits(out, dt.mYear % 100);
  AppendTwoDigits(out, dt.mMonth);
  AppendTwoDigits(out, dt.mDay);
  if (dt.mDateOnly) return;
  out += 'T';
  AppendTwoDigits(out, dt.mHours);
  AppendTwoDigits(out, dt.mMinutes);
  AppendTwoDigits(out, dt.mSeconds);
  if (dt.mTimezone.mUTC) out += 'Z';
}

void AppendAttribute(std::string& out, const CICalendarAttribute& attribute, bool escapeFinalBackslash) {
  out += attribute.mName;
  out += '=';
  bool first = true;
  for (const std::string& value : attribute.mValues) {
    if (!first) out += ',';
    first = false;
    // The delimiters of the line need quotes. So does a value that the reader would not
    // give back unquoted: one starting with a blank (the tokeniser skips blanks) or with a
    // double quote (it would open a quoted token). Inside quotes, the reader takes a
    // backslash as making the next byte literal, so a double quote or backslash there gets
    // one; values that need no quotes are copied byte for byte.
    const bool quote = value.find_first_of(":;,") != std::string::npos ||
                       (!value.empty() && (value[0] == ' ' || value[0] == '"')) ||
                       (attribute.mQuoted &&
                        (value.empty() || value.back() == '\\' || value.find('"') != std::string::npos));
    if (!quote) {
      out += value;
      continue;
    }
    out += '"';
    for (std::size_t i = 0; i < value.size(); ++i) {
      const char c = value[i];
      if (c == '"' ||
          (c == '\\' && (!attribute.mPlainBackslashes || (i + 1 == value.size() && escapeFinalBackslash) ||
                          (i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\')))))
        out += '\\';
      out += c;
    }
    out += '"';
  }
}

void AppendValue(std::string& out, const CICalendarValue& value) {
  // Exact classes only: a class derived from one of these may write itself otherwise.
  const std::type_info& type = typeid(value);
  if (&type == &typeid(CICalendarTextValue)) {
    const std::string& text = static_cast<const CICalendarTextValue&>(value).GetValue();
    AppendEscaped(out, text.data(), text.size());
  } else if (&type == &typeid(CICalendarDateTimeValue) &&
             !static_cast<const CICalendarDateTimeValue&>(value).KeepsUnreadText()) {
    // A date-time whose text the reader could not take in whole writes that text (Generate).
    AppendDateTime(out, static_cast<const CICalendarDateTimeValue&>(value).GetValue());
  } else if (&type == &typeid(CICalendarCalAddressValue) || &type == &typeid(CICalendarURIValue)) {
    out += static_cast<const CICalendarPlainTextValue&>(value).GetValue();
  } else if (&type == &typeid(CICalendarDummyValue)) {
    out += static_cast<const CICalendarDummyValue&>(value).GetValue();
  } else if (&type == &typeid(CICalendarIntegerValue) &&
             !static_cast<const CICalendarIntegerValue&>(value).KeepsUnreadText()) {
    // A number whose text the reader could not take in whole writes that text (Generate).
    AppendInteger(out, static_cast<const CICalendarIntegerValue&>(value).GetValue());
  } else if (&type == &typeid(CICalendarMultiValue)) {
    bool first = true;
    for (const auto& element : static_cast<const CICalendarMultiValue&>(value).GetValues()) {
      if (!first) out += ',';
      first = false;
      AppendValue(out, *element);
    }
  } else {
    AppendThroughStream(out, value);
  }
}

}  // namespace textappend
}  // namespace iCal
