// The root of every object that carries iCalendar properties: the calendar object and every
// calendar component. It owns the properties of one object, keyed by name (byte-wise order,
// case-sensitive; several of one name keep the order in which they were added), reads a
// named property's value into a typed target, gathers recurrence rules and dates into a
// recurrence set, and writes the properties back as content lines.
//
// Not synchronised: one object from one thread at a time. A missing property, or a value of
// another class, is an ordinary false result. The one failure of its own is the refusal of an
// object whose properties are sealed (SealProperties): every change of its properties, and
// every read of a name it no longer answers for, stops at a debug assertion and throws
// CICalendarSealedError, instead of giving an answer that is silently wrong.
#ifndef CICALENDAR_CICALENDARCOMPONENTBASE_H
#define CICALENDAR_CICALENDARCOMPONENTBASE_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarValueType.h"

namespace iCal {

class CICalendarDateTime;
class CICalendarDuration;
class CICalendarPeriod;
class CICalendarRecurrenceSet;

// What a sealed object throws when it is edited or asked for a property it does not answer for.
class CICalendarSealedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class CICalendarComponentBase {
 public:
  using PropertyMap = std::multimap<std::string, CICalendarProperty>;

  virtual ~CICalendarComponentBase();
  CICalendarComponentBase& operator=(const CICalendarComponentBase&) = delete;

  // Loads the derived class's members from the properties once parsing has ended.
  virtual void FinishParse() = 0;
  // Writes the object as iCalendar text; forCache asks for the private cache texts.
  virtual void Generate(std::ostream& os, bool forCache) = 0;

  // Typed reading: only the first property of the name counts, and its value must be of
  // the target's class; on false the target is untouched.
  virtual bool GetPropertyValue(const std::string& name, CICalendarPeriod& out) const;
  virtual bool GetPropertyValue(const std::string& name, CICalendarDuration& out) const;
  virtual bool GetPropertyValue(const std::string& name, CICalendarDateTime& out) const;
  // Any plain-text value (TEXT unescaped, CAL-ADDRESS, URI); not a raw dummy value.
  virtual bool GetPropertyValue(const std::string& name, std::string& out) const;
  // type is eValueInteger (an INTEGER value) or eValueUTCOffset (a UTC-OFFSET value, in
  // seconds); any other type gives false.
  virtual bool GetPropertyValue(const std::string& name, int32_t& out,
                                CICalendarValueType type) const;
  // Appends a copy of the rule of every RECUR-valued property of the name, in order, to the
  // set's RRULE list (add) or EXRULE list (!add). False only when the name is not held.
  virtual bool GetRecurrenceRules(const std::string& name, CICalendarRecurrenceSet& set,
                                  bool add) const;
  // Appends the date-times of every list-valued property of the name to the set's RDATE
  // list (add) or EXDATE list (!add): DATE/DATE-TIME elements (taking the property's TZID
  // parameter when it has a non-empty one) and the starts of PERIOD elements. False only
  // when the name is not held. Not const: a TZID parameter is stored into the elements.
  virtual bool GetRecurrenceDates(const std::string& name, CICalendarRecurrenceSet& set,
                                  bool add);

  // Inserts a copy after every property of the same name already held.
  void AddProperty(const CICalendarProperty& property);
  // The same, taking the property itself instead of a copy (the reader hands over each line's).
  void AddProperty(CICalendarProperty&& property);
  // Removes every property of the name; a name not held changes nothing.
  void RemoveProperties(const std::string& name);
  // Reads the named text property (through the virtual text reader) and on success removes
  // every property of that name from this object; on false nothing changes.
  bool TakeTextProperty(const std::string& name, std::string& out);
  bool HasProperty(const std::string& name) const;

  // Writes every property, ascending name then order of adding, one folded line each, and
  // after them the components of unknown kinds held here.
  void GenerateProperties(std::ostream& os);

  // Components of kinds this library does not know (RFC 9073's VLOCATION, RFC 7953's
  // VAVAILABILITY, X- components), held as the text of their lines as read (BEGIN to END
  // line, each line folded and ending "\r\n"), so that writing the object back loses none
  // of them and none lends its properties to this object. Appended in reading order.
  void AddUnknownComponentText(const std::string& text);
  void RemoveUnknownComponents() {
    RequireUnsealed();
    mUnknownComponents.reset();
  }
  bool HasUnknownComponents() const { return mUnknownComponents != nullptr; }
  // Writes one stand-alone line: `name` with a TEXT value holding `text`.
  static void GenerateTextProperty(std::ostream& os, const std::string& name,
                                   const std::string& text);

  const PropertyMap& GetProperties() const { return mProperties; }
  // Refused once the properties are sealed.
  PropertyMap& GetProperties() {
    if (mAnswersFor != nullptr) RefuseSealed("its properties are not to be changed");
    return mProperties;
  }

  // Whether a name is still read from a sealed object (true: read as usual).
  using NameFilter = bool (*)(const std::string& name);
  // Seals the properties: from now on AddProperty, RemoveProperties, TakeTextProperty and the
  // changeable GetProperties are refused, and so is every read by name (typed reads, rules,
  // dates, HasProperty) of a name that `answersFor` rejects. The properties held stay as they
  // are; a copy is sealed alike. There is no unsealing. REQUIRES: answersFor is non-null.
  void SealProperties(NameFilter answersFor) { mAnswersFor = answersFor; }
  bool ArePropertiesSealed() const { return mAnswersFor != nullptr; }
  // Whether a read of `name` is answered (always, unless sealed).
  bool AnswersFor(const std::string& name) const { return mAnswersFor == nullptr || mAnswersFor(name); }
  // Stops at a debug assertion, else throws CICalendarSealedError naming `what`.
  [[noreturn]] static void RefuseSealed(const std::string& what);

 protected:
  CICalendarComponentBase() = default;
  // Copies every property (deep: values are cloned), the unknown components and the seal.
  CICalendarComponentBase(const CICalendarComponentBase& other);

  // The first property of the name, or null.
  const CICalendarProperty* FindFirst(const std::string& name) const;
  // Refuses a change of a sealed object's properties.
  void RequireUnsealed() const {
    if (mAnswersFor != nullptr) RefuseSealed("its properties are not to be changed");
  }
  // Refuses a read of `name` that a sealed object does not answer for.
  void RequireAnswersFor(const std::string& name) const {
    if (mAnswersFor != nullptr && !mAnswersFor(name)) RefuseSealed("it no longer holds " + name);
  }

 private:
  PropertyMap mProperties;
  // Made with the first: most objects hold none.
  std::unique_ptr<std::string> mUnknownComponents;
  NameFilter mAnswersFor = nullptr;  // set: sealed
};

}  // namespace iCal

#endif
