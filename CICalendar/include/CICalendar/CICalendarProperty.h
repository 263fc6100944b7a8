// One iCalendar content line: a name (as written; names are compared byte for byte), its
// parameters ordered by name, and an owned typed value. This is also the text layer:
// readContentLine unfolds physical lines, Parse splits a line into name, parameters and
// value, Generate writes it back as one folded line. It holds the process-wide tables that
// give each property name its default value type and mark the comma-list names.
//
// Not synchronised: the tables are filled on first use without a lock and the library is
// used from one thread at a time. Nothing here throws on bad input: a refused line makes
// Parse return false and the caller drops it.
#ifndef CICALENDAR_CICALENDARPROPERTY_H
#define CICALENDAR_CICALENDARPROPERTY_H

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "CICalendar/CICalendarAttribute.h"
#include "CICalendar/CICalendarValue.h"
#include "CICalendar/CICalendarValueType.h"

namespace iCal {

class CICalendarDateTime;

// Reads one unfolded content line: a physical line (LF-terminated, one trailing CR dropped)
// plus every following line that starts with white space, minus that one byte. `lookAhead`
// carries the start of the next logical line between calls.
// REQUIRES: lookAhead is empty on the first call for a stream and is passed unchanged to
// every later call on it. Returns false at the end of the stream.
bool readContentLine(std::istream& is, std::string& line, std::string& lookAhead);
// The same, also telling whether a continuation line of this line started with white space
// other than a blank or a tab (a vertical tab, a form feed, a carriage return): other readers
// take such a line for a line of its own.
bool readContentLine(std::istream& is, std::string& line, std::string& lookAhead, bool& foldedOnOtherWhiteSpace);

// Appends `line` to `out` folded as CICalendarProperty::Generate folds a property's line: in
// chunks of at most 74 bytes, none starting inside a UTF-8 sequence, each after the first
// preceded by "\r\n" and a space; then "\r\n".
void appendFoldedContentLine(std::string& out, const std::string& line);

class CICalendarProperty {
 public:
  // Parameters by name, byte-wise order; several of one name keep their insertion order.
  using AttributeMap = std::multimap<std::string, CICalendarAttribute>;

  CICalendarProperty() = default;
  // A property holding a CICalendarDateTimeValue with a copy of dt, with its VALUE parameter
  // set up and, for a zoned date-time (not date-only, not UTC, TZID set), one TZID parameter.
  CICalendarProperty(const std::string& name, const CICalendarDateTime& dt);
  // A property holding the given value, with its VALUE parameter set up.
  CICalendarProperty(const std::string& name, std::unique_ptr<CICalendarValue> value);
  // Not polymorphic (no class derives from it): every property of a calendar sits in a
  // tree node of its component, and a table pointer would move that node into a larger
  // block of the allocator.
  ~CICalendarProperty();
  // Copies clone the value.
  CICalendarProperty(const CICalendarProperty& other);
  CICalendarProperty& operator=(const CICalendarProperty& other);
  CICalendarProperty(CICalendarProperty&&) noexcept = default;
  CICalendarProperty& operator=(CICalendarProperty&&) noexcept = default;

  // Fills this (fresh) property from an unfolded content line. True when the line was a
  // complete property and a value now exists; on false the property is partly filled and
  // must be discarded. White space before the name (blanks, tabs, form feeds) is no part of
  // it. A parameter with a value read in double quotes remembers it
  // (CICalendarAttribute::mQuoted).
  bool Parse(const std::string& line);
  // Writes the property as one folded content line ending in "\r\n". Sets up the VALUE
  // parameter first, which is why it is not const.
  void Generate(std::ostream& os);
  std::string GetText();
  // The logical line Generate writes, unfolded and without its "\r\n", in `line` (cleared
  // first), as the parameters stand: the line Generate writes when ValueParameterAgrees().
  void BuildLine(std::string& line) const;

  // Makes the VALUE parameter agree with the value: removed, then added only when the name
  // has a default type, the value's type differs from it and that type has a word.
  void SetupValueParameter();
  // Whether SetupValueParameter would leave the parameters as they are.
  bool ValueParameterAgrees() const;

  // Replaces the value by one built from `text` (the text after the first colon), typed by
  // the name's default type, the VALUE parameter, and the comma-list rule.
  void CreateValue(const std::string& text);

  // The tokeniser: skips spaces, then reads a double-quoted token or a token up to the first
  // byte of `delimiters`. Inside quotes a backslash makes a double quote or a backslash
  // after it literal; any other backslash is an ordinary byte, and a backslash just before
  // the quote that a delimiter follows may end the token (C:\dir\"). Advances `pos`;
  // returns false (no token) for an empty token or an unterminated quote.
  static bool NextToken(const std::string& line, std::size_t& pos, const char* delimiters,
                        std::string& token);
  // One parameter value, as NextToken reads it with the delimiters ":", ";" and ",", but an
  // empty value, quoted or not, is a value. `plain` tells that a quoted value holds a
  // backslash that escaped nothing. False only for an unterminated quote.
  static bool ReadParameterValue(const std::string& line, std::size_t& pos, std::string& value, bool& plain);

  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  const AttributeMap& GetAttributes() const { return mAttributes ? *mAttributes : EmptyAttributes(); }
  void AddAttribute(const CICalendarAttribute& attribute);
  void RemoveAttributes(const std::string& name);
  bool HasAttribute(const std::string& name) const;
  // The first value of the first parameter of that name, or an empty text.
  const std::string& GetAttributeValue(const std::string& name) const;

  // The value, or null. The property keeps ownership.
  CICalendarValue* GetValue() { return mValue.get(); }
  const CICalendarValue* GetValue() const { return mValue.get(); }
  void SetValue(std::unique_ptr<CICalendarValue> value) { mValue = std::move(value); }

  // The process-wide tables, each built on first use and read-only afterwards.
  // Word to type ("BINARY" ... "UTC-OFFSET"; no word gives type 7).
  static const std::map<std::string, CICalendarValueType>& ValueTypeByName();
  // Type to word, 0-14; type 7 is written "FLOAT".
  static const std::map<CICalendarValueType, std::string>& ValueTypeNames();
  // Names whose value text is a comma-separated list.
  static const std::set<std::string>& MultiValued();
  // Property name to default type; names not listed are TEXT when read and have no default
  // when written.
  static const std::map<std::string, CICalendarValueType>& DefaultValueTypes();
  static void InitValueTypeMaps();

 private:
  // The type a value text of this property is read as: the name's default (TEXT for names
  // without one), replaced by a known word of the first VALUE parameter.
  CICalendarValueType ValueTypeForText() const;
  // Replaces the (already released) value by an empty one of that type, as CreateValue makes it.
  void MakeEmptyValue(CICalendarValueType type);
  // CreateValue from the text that starts at `start` in `line`, without copying it first.
  void CreateValueFrom(const std::string& line, std::size_t start);
  // The word the VALUE parameter must carry, or null for none.
  const std::string* WantedValueWord() const;

  static const AttributeMap& EmptyAttributes();
  // The parameters, made when the first one is added: most properties have none, and a
  // calendar holds hundreds of thousands of properties.
  AttributeMap& Attributes();

  std::string mName;
  std::unique_ptr<AttributeMap> mAttributes;
  std::unique_ptr<CICalendarValue> mValue;
};

}  // namespace iCal

#endif
