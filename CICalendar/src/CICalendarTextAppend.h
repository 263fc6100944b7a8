// The text layer's fast paths: value texts, TEXT escaping and unescaping, and date-time texts
// appended straight to a string, and the cheap class test of a value. Writing a calendar
// produces every property through these, so they avoid a stream per line, a temporary
// string per value and a dynamic_cast per typed read. Every function here writes exactly the
// bytes of the value's own Generate. Internal to the library; pure functions, safe from any
// thread (the fallback stream for other value classes is per thread).
#ifndef CICALENDAR_CICALENDARTEXTAPPEND_H
#define CICALENDAR_CICALENDARTEXTAPPEND_H

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "CICalendar/CICalendarAttribute.h"
#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDummyValue.h"
#include "CICalendar/CICalendarDurationValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarRecurrenceValue.h"
#include "CICalendar/CICalendarUTCOffsetValue.h"
#include "CICalendar/CICalendarValue.h"

namespace iCal {
namespace textappend {

// TEXT escaping of text (CR, LF, ";", "\" and "," get a backslash; CR and LF as "\r", "\n").
void AppendEscaped(std::string& out, const char* text, std::size_t length);
// The reverse, as CICalendarTextValue::Unescape reads.
void AppendUnescaped(std::string& out, const char* text, std::size_t length);
// CICalendarDateTime::GetText appended.
void AppendDateTime(std::string& out, const CICalendarDateTime& dt);
// CICalendarAttribute::Generate appended. With escapeFinalBackslash false, a value read with
// plain backslashes (CICalendarAttribute::mPlainBackslashes) that ends in a backslash keeps it
// single before the closing quote, as it was read.
void AppendAttribute(std::string& out, const CICalendarAttribute& attribute, bool escapeFinalBackslash = true);
// The value's Generate text appended.
void AppendValue(std::string& out, const CICalendarValue& value);

// The most room that a text kept per thread between calls keeps. A text that one long line or
// component made grow beyond it is given back at the end of that call (ReleaseLargeScratch):
// kept, it would hold the largest text the thread ever wrote for the rest of its life.
constexpr std::size_t kScratchKeptRoom = 64u << 10;
inline void ReleaseLargeScratch(std::string& text) noexcept {
  if (text.capacity() > kScratchKeptRoom) std::string().swap(text);
}

// The library's value classes that nothing in the library derives from. An object whose
// dynamic type is exactly one of them answers a class test by a comparison of type_info
// addresses; anything else (a class of a caller's, or the same class's type_info duplicated
// across shared objects) falls back to dynamic_cast, so the answer is always dynamic_cast's.
template <typename Leaf, typename Wanted>
bool IsExactly(const std::type_info& dynamicType, bool& answered, bool& result) {
  if (&dynamicType != &typeid(Leaf)) return false;
  answered = true;
  result = std::is_base_of<Wanted, Leaf>::value;
  return true;
}

// dynamic_cast<const V*>(value), without its cost for the library's own value classes.
template <typename V>
const V* ValueAs(const CICalendarValue* value) {
  if (value == nullptr) return nullptr;
  const std::type_info& type = typeid(*value);
  bool answered = false;
  bool result = false;
  IsExactly<CICalendarTextValue, V>(type, answered, result) ||
      IsExactly<CICalendarDateTimeValue, V>(type, answered, result) ||
      IsExactly<CICalendarCalAddressValue, V>(type, answered, result) ||
      IsExactly<CICalendarURIValue, V>(type, answered, result) ||
      IsExactly<CICalendarIntegerValue, V>(type, answered, result) ||
      IsExactly<CICalendarDurationValue, V>(type, answered, result) ||
      IsExactly<CICalendarMultiValue, V>(type, answered, result) ||
      IsExactly<CICalendarRecurrenceValue, V>(type, answered, result) ||
      IsExactly<CICalendarUTCOffsetValue, V>(type, answered, result) ||
      IsExactly<CICalendarPeriodValue, V>(type, answered, result) ||
      IsExactly<CICalendarDummyValue, V>(type, answered, result);
  if (answered) return result ? static_cast<const V*>(value) : nullptr;
  return dynamic_cast<const V*>(value);
}

template <typename V>
V* ValueAs(CICalendarValue* value) {
  return const_cast<V*>(ValueAs<V>(static_cast<const CICalendarValue*>(value)));
}

}  // namespace textappend
}  // namespace iCal

#endif
