#include "CICalendar/CICalendarVTimezone.h"

#include <algorithm>
#include <tuple>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarVTimezoneElement.h"

namespace iCal {

namespace {

// A total order on the stored fields, used to sort the elements. It refines OnsetLess (two
// DTSTARTs that OnsetLess holds equal, a date and a time of that date, still get an order),
// so the sort never meets an inconsistent comparison whatever the text holds.
bool FieldsBefore(const CICalendarDateTime& a, const CICalendarDateTime& b) {
  return std::make_tuple(a.mYear, a.mMonth, a.mDay, a.mHours, a.mMinutes, a.mSeconds) <
         std::make_tuple(b.mYear, b.mMonth, b.mDay, b.mHours, b.mMinutes, b.mSeconds);
}

// Onsets and rule instances cached over all elements of one zone: a zone of the zone
// databases with a date in the year 9999 needs about 40,000.
const std::size_t kOnsetBudget = 200000;

std::size_t gProcessOnsetLimit = CICalendarVTimezone::kDefaultProcessOnsetLimit;

// The zones whose elements may hold caches, from the most recently looked up (newest) to the
// least recently (oldest), linked through the zones themselves.
CICalendarVTimezone* gNewest = nullptr;
CICalendarVTimezone* gOldest = nullptr;

CICalendarVTimezone::ReadingBudget* gReading = nullptr;

uint64_t gLookups = 0;

}  // namespace

CICalendarVTimezone::ReadingBudget::ReadingBudget() : mOuter(gReading) { gReading = this; }

CICalendarVTimezone::ReadingBudget::~ReadingBudget() { gReading = mOuter; }

CICalendarVTimezone::ReadingBudget* CICalendarVTimezone::ReadingBudget::Current() { return gReading; }

void CICalendarVTimezone::Unlink() {
  if (!mListed) return;
  (mNewer != nullptr ? mNewer->mOlder : gNewest) = mOlder;
  (mOlder != nullptr ? mOlder->mNewer : gOldest) = mNewer;
  mNewer = nullptr;
  mOlder = nullptr;
  mListed = false;
}

void CICalendarVTimezone::MarkUsed() {
  if (gNewest == this) return;
  Unlink();
  mOlder = gNewest;
  (gNewest != nullptr ? gNewest->mNewer : gOldest) = this;
  gNewest = this;
  mListed = true;
}

void CICalendarVTimezone::ReleaseCaches() {
  for (const std::unique_ptr<CICalendarComponent>& component : GetEmbeddedComponents())
    static_cast<CICalendarVTimezoneElement&>(*component).ReleaseCaches();
  Unlink();
}

void CICalendarVTimezone::MakeRoom() {
  CICalendarVTimezone* zone = gOldest;
  while (zone != nullptr && CICalendarVTimezoneElement::GetCachedOnsetTotal() >= gProcessOnsetLimit) {
    CICalendarVTimezone* const newer = zone->mNewer;
    if (zone != this) zone->ReleaseCaches();
    zone = newer;
  }
}

std::unique_ptr<CICalendarComponent> CICalendarVTimezone::Create(uint32_t calendarRef) {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezone(calendarRef));
}

CICalendarVTimezone::CICalendarVTimezone(uint32_t calendarRef) : CICalendarComponent(calendarRef) {}

CICalendarVTimezone::CICalendarVTimezone(const CICalendarVTimezone& other)
    : CICalendarComponent(other), mTZID(other.mTZID), mWorkSpent(other.mWorkSpent) {}

CICalendarVTimezone::~CICalendarVTimezone() { Unlink(); }

uint64_t CICalendarVTimezone::GetLookupCount() { return gLookups; }

void CICalendarVTimezone::SetProcessOnsetLimit(std::size_t onsets) { gProcessOnsetLimit = onsets; }

std::size_t CICalendarVTimezone::GetProcessOnsetLimit() { return gProcessOnsetLimit; }

void CICalendarVTimezone::FinishParse() {
  GetPropertyValue("TZID", mTZID);
  ComponentList& elements = GetEmbeddedComponentsForUpdate();
  // Stable: elements that start together keep the order of the text, so a zone written and
  // read again comes out in the same order (an unstable sort may swap them on every reading).
  std::stable_sort(elements.begin(), elements.end(),
            [](const std::unique_ptr<CICalendarComponent>& a, const std::unique_ptr<CICalendarComponent>& b) {
              // Only elements are ever adopted (AddEmbeddedComponent), so both casts hold.
              return FieldsBefore(static_cast<const CICalendarVTimezoneElement&>(*a).GetStart(),
                                  static_cast<const CICalendarVTimezoneElement&>(*b).GetStart());
            });
  CICalendarComponent::FinishParse();
}

std::unique_ptr<CICalendarComponent> CICalendarVTimezone::Clone() const {
  return std::unique_ptr<CICalendarComponent>(new CICalendarVTimezone(*this));
}

const std::string& CICalendarVTimezone::GetBeginLine() const {
  return GetComponentBeginLine(eComponentVTimezone);
}

const std::string& CICalendarVTimezone::GetEndLine() const {
  return GetComponentEndLine(eComponentVTimezone);
}

bool CICalendarVTimezone::AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component) {
  if (!component) return false;
  const CICalendarComponentKind kind = component->GetKind();
  if (kind != eComponentStandard && kind != eComponentDaylight) return false;
  if (dynamic_cast<CICalendarVTimezoneElement*>(component.get()) == nullptr) return false;
  AdoptEmbeddedComponent(std::move(component));
  return true;
}

CICalendarVTimezoneElement* CICalendarVTimezone::FindElement(const CICalendarDateTime& dt) {
  // Elements hold local times without TZID: compare field by field, never through a lookup.
  // (Field by field, so that the TZID text is never copied only to be cleared.)
  CICalendarDateTime local;
  local.mYear = dt.mYear;
  local.mMonth = dt.mMonth;
  local.mDay = dt.mDay;
  local.mHours = dt.mHours;
  local.mMinutes = dt.mMinutes;
  local.mSeconds = dt.mSeconds;
  local.mDateOnly = dt.mDateOnly;
  local.mPosixCached = dt.mPosixCached;
  local.mPosixTime = dt.mPosixTime;
  local.mTimezone.mUTC = dt.mTimezone.mUTC;

  // The element in force is the one whose latest onset before dt is the latest of all. Zone
  // data often keeps a kind's later onsets in an element that starts earlier (an RDATE list
  // running on past a newer element's short rule), so every element that has begun is asked,
  // not only the latest-starting element of each kind. Equal onsets go to STANDARD, then to
  // the later element in DTSTART order.
  // The caches of one zone (onsets and rule instances) stay within a budget, and its work
  // within what its text allows over its life (see the header): real zones need a small part
  // of either; a hostile zone (hundreds of elements with dense rules) gets answers from the
  // caches it has instead of more memory and time. The caches of all zones together (many
  // zones, each within its own budget, would still add up to gigabytes) stay within the
  // process-wide limit by freeing the caches of the zones looked up least recently.
  ++gLookups;
  MarkUsed();
  // Onsets and the rules' cached instances alike: identical dense rules each hold a cache.
  std::size_t cached = 0;
  std::size_t text = 0;
  for (const std::unique_ptr<CICalendarComponent>& component : GetEmbeddedComponents()) {
    const auto& element = static_cast<const CICalendarVTimezoneElement&>(*component);
    cached += element.GetCachedCount();
    text += element.GetTextWeight();
  }
  const int64_t allowance = kZoneBaseWork + kZoneWorkPerByte * static_cast<int64_t>(text);

  CICalendarVTimezoneElement* result = nullptr;
  // The onset of the element taken; it lives in that element's cache, which only a lookup on
  // that element changes, and each element is asked once here.
  const CICalendarDateTime* best = nullptr;
  for (const std::unique_ptr<CICalendarComponent>& component : GetEmbeddedComponents()) {
    auto* element = static_cast<CICalendarVTimezoneElement*>(component.get());
    if (element->GetStart().CompareDateTime(local) >= 0) continue;
    const std::size_t before = element->GetCachedCount();
    if (CICalendarVTimezoneElement::GetCachedOnsetTotal() >= gProcessOnsetLimit) MakeRoom();
    const std::size_t room = cached < kOnsetBudget ? kOnsetBudget - cached : 0;
    const int64_t workLeft = allowance > mWorkSpent ? allowance - mWorkSpent : 0;
    const CICalendarDateTime& onset = element->OnsetBeforeLocal(local, workLeft, room, mWorkSpent);
    cached = cached - before + element->GetCachedCount();
    if (local.CompareDateTime(onset) < 0) continue;
    bool take = result == nullptr;
    if (!take) {
      const int order = onset.CompareDateTime(*best);
      const bool standard = element->GetKind() == eComponentStandard;
      const bool resultStandard = result->GetKind() == eComponentStandard;
      take = order > 0 || (order == 0 && (standard || !resultStandard));
    }
    if (take) {
      result = element;
      best = &onset;
    }
  }
  return result;
}

}  // namespace iCal
