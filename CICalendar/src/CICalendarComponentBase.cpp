/*
 * Holds a component's properties in a multimap keyed by name, where the earliest-added property of
 * a name is the one typed reads answer from. Each typed getter finds that first property, casts
 * its value to the expected value class, and reports false when the name is absent or the class
 * differs. Recurrence getters instead walk every property of the name, feeding a recurrence set.
 * Editing methods call RequireUnsealed first, and reads call RequireAnswersFor with the name.
 * Generation writes the properties in name order, then any kept unknown-component text verbatim.
 */
#include "CICalendar/CICalendarComponentBase.h"

#include <cassert>
#include <ostream>
#include <utility>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDurationValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "CICalendar/CICalendarRecurrenceValue.h"
#include "CICalendar/CICalendarUTCOffsetValue.h"
#include "CICalendarTextAppend.h"

namespace iCal {

namespace {

// The value of the first property of the name when it is of class V, else null.
template <typename V>
const V* FirstValueAs(const CICalendarProperty* property) {
  if (property == nullptr) return nullptr;
  return textappend::ValueAs<V>(property->GetValue());
}

}  // namespace

CICalendarComponentBase::~CICalendarComponentBase() = default;

// The unknown-component text gets a buffer of its own, so appending to the copy leaves the
// original's text unchanged.
CICalendarComponentBase::CICalendarComponentBase(const CICalendarComponentBase& other)
    : mProperties(other.mProperties),
      mUnknownComponents(other.mUnknownComponents ? std::make_unique<std::string>(*other.mUnknownComponents)
                                                  : nullptr),
      mAnswersFor(other.mAnswersFor) {}

// With NDEBUG the assert is compiled out, and the throw is what refuses the call; `what` names the
// refused operation in the message.
void CICalendarComponentBase::RefuseSealed(const std::string& what) {
  assert(!"a sealed component is neither edited nor asked for what it dropped");
  throw CICalendarSealedError("sealed calendar component: " + what);
}

// The returned pointer points into the map and stays valid only until that property is erased.
const CICalendarProperty* CICalendarComponentBase::FindFirst(const std::string& name) const {
  RequireAnswersFor(name);
  // lower_bound, not find: find may land anywhere in a run of equal names, and only the
  // earliest added counts.
  const auto first = mProperties.lower_bound(name);
  if (first == mProperties.end() || first->first != name) return nullptr;
  return &first->second;
}

// Only the first property counts: with two DTSTART properties where the first holds text, this
// returns false even if the second is a period.
bool CICalendarComponentBase::GetPropertyValue(const std::string& name, CICalendarPeriod& out) const {
  const auto* value = FirstValueAs<CICalendarPeriodValue>(FindFirst(name));
  if (value == nullptr) return false;
  out = value->GetValue();
  return true;
}

bool CICalendarComponentBase::GetPropertyValue(const std::string& name, CICalendarDuration& out) const {
  const auto* value = FirstValueAs<CICalendarDurationValue>(FindFirst(name));
  if (value == nullptr) return false;
  out = value->GetValue();
  return true;
}

bool CICalendarComponentBase::GetPropertyValue(const std::string& name, CICalendarDateTime& out) const {
  const auto* value = FirstValueAs<CICalendarDateTimeValue>(FindFirst(name));
  if (value == nullptr) return false;
  out = value->GetValue();
  return true;
}

bool CICalendarComponentBase::GetPropertyValue(const std::string& name, std::string& out) const {
  const auto* value = FirstValueAs<CICalendarPlainTextValue>(FindFirst(name));
  if (value == nullptr) return false;
  out = value->GetValue();
  return true;
}

// `type` picks the value class; any type other than integer or UTC offset returns false, after
// FindFirst has already run its RequireAnswersFor check.
bool CICalendarComponentBase::GetPropertyValue(const std::string& name, int32_t& out,
                                               CICalendarValueType type) const {
  const CICalendarProperty* property = FindFirst(name);
  if (type == eValueInteger) {
    const auto* value = FirstValueAs<CICalendarIntegerValue>(property);
    if (value == nullptr) return false;
    out = value->GetValue();
    return true;
  }
  if (type == eValueUTCOffset) {
    const auto* value = FirstValueAs<CICalendarUTCOffsetValue>(property);
    if (value == nullptr) return false;
    out = value->GetValue();
    return true;
  }
  return false;
}

// Returns true whenever the name is present, even if none of its values is a recurrence; `add`
// chooses rules over exception rules.
bool CICalendarComponentBase::GetRecurrenceRules(const std::string& name, CICalendarRecurrenceSet& set,
                                                 bool add) const {
  RequireAnswersFor(name);
  const auto range = mProperties.equal_range(name);
  if (range.first == range.second) return false;
  for (auto it = range.first; it != range.second; ++it) {
    if (const auto* value = textappend::ValueAs<CICalendarRecurrenceValue>(it->second.GetValue())) {
      if (add) {
        set.AddRule(value->GetValue());
      } else {
        set.AddExrule(value->GetValue());
      }
    }
  }
  return true;
}

// Not const, because dates given a TZID on their property are rewritten in place in the stored
// list.
bool CICalendarComponentBase::GetRecurrenceDates(const std::string& name, CICalendarRecurrenceSet& set,
                                                 bool add) {
  RequireAnswersFor(name);
  const auto range = mProperties.equal_range(name);
  if (range.first == range.second) return false;
  // Added one by one rather than through a changeable list, which would keep the set from
  // sharing its dates with its instances.
  const auto addDate = [&set, add](const CICalendarDateTime& date) {
    if (add) {
      set.AddDate(date);
    } else {
      set.AddExdate(date);
    }
  };
  for (auto it = range.first; it != range.second; ++it) {
    auto* list = textappend::ValueAs<CICalendarMultiValue>(it->second.GetValue());
    if (list == nullptr) continue;
    // An empty TZID leaves each date-time with whatever zone it was parsed with.
    const std::string& zone = it->second.GetAttributeValue("TZID");
    for (const auto& element : list->GetValues()) {
      if (auto* dateTime = textappend::ValueAs<CICalendarDateTimeValue>(element.get())) {
        if (!zone.empty()) {
          CICalendarDateTime& stored = dateTime->GetValue();
          // The list's elements are parsed without the property's zone; the zone belongs to
          // them, so they keep it. A cached posix time of the old zone would be stale.
          stored.mTimezone.mTZID = zone;
          stored.mPosixCached = false;
        }
        addDate(dateTime->GetValue());
      } else if (const auto* period = textappend::ValueAs<CICalendarPeriodValue>(static_cast<const CICalendarValue*>(element.get()))) {
        addDate(period->GetValue().mStart);
      }
    }
  }
  return true;
}

void CICalendarComponentBase::AddProperty(const CICalendarProperty& property) {
  RequireUnsealed();
  // A multimap inserts at the upper end of a run of equal keys: after every property of the
  // name already held.
  mProperties.emplace(property.GetName(), property);
}

void CICalendarComponentBase::AddProperty(CICalendarProperty&& property) {
  RequireUnsealed();
  // The name is copied first because argument evaluation order is unspecified, and moving the
  // property could empty its name before it is read.
  std::string name = property.GetName();
  mProperties.emplace(std::move(name), std::move(property));
}

// Erases every property of the name; an absent name is a no-op.
void CICalendarComponentBase::RemoveProperties(const std::string& name) {
  RequireUnsealed();
  mProperties.erase(name);
}

// On failure, `out` and the properties are untouched; on success, all properties of the name are
// removed, not only the first one that was read.
bool CICalendarComponentBase::TakeTextProperty(const std::string& name, std::string& out) {
  RequireUnsealed();
  std::string text;
  if (!GetPropertyValue(name, text)) return false;
  out = std::move(text);
  RemoveProperties(name);
  return true;
}

// True for any value class, so this can be true while every typed getter returns false.
bool CICalendarComponentBase::HasProperty(const std::string& name) const {
  RequireAnswersFor(name);
  return mProperties.find(name) != mProperties.end();
}

// Output follows the map's name order, not the order the properties were added.
void CICalendarComponentBase::GenerateProperties(std::ostream& os) {
  for (auto& entry : mProperties) entry.second.Generate(os);
  if (mUnknownComponents)
    os.write(mUnknownComponents->data(), static_cast<std::streamsize>(mUnknownComponents->size()));
}

// The buffer is allocated on first use; text is concatenated raw, with no separator added.
void CICalendarComponentBase::AddUnknownComponentText(const std::string& text) {
  RequireUnsealed();
  if (!mUnknownComponents) mUnknownComponents = std::make_unique<std::string>();
  *mUnknownComponents += text;
}

// Relies on Create(eValueText) returning a CICalendarTextValue, which the static_cast requires.
void CICalendarComponentBase::GenerateTextProperty(std::ostream& os, const std::string& name,
                                                   const std::string& text) {
  std::unique_ptr<CICalendarValue> value = CICalendarValue::Create(eValueText);
  static_cast<CICalendarTextValue&>(*value).SetValue(text);
  CICalendarProperty property(name, std::move(value));
  property.Generate(os);
}

}  // namespace iCal
