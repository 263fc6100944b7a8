#include "CICalendar/CICalendarVFreeBusy.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "CICalendarComponentTiming.h"

namespace iCal {

namespace {

std::atomic<uint64_t> gNextSerial{0};

std::string MakeUnidentifiedKey() {
  // A control byte, which no UID of a calendar begins with, then "#" as in the keys of the
  // recurring kinds without UID, and 13 hex digits: 15 bytes in all.
  char key[2 + 13 + 1];
  std::snprintf(key, sizeof key, "\x01#%013llx",
                static_cast<unsigned long long>(gNextSerial++ & 0xFFFFFFFFFFFFFull));
  return key;
}

}  // namespace

std::unique_ptr<CICalendarComponent> CICalendarVFreeBusy::Create(uint32_t calendarRef) {
  return std::make_unique<CICalendarVFreeBusy>(calendarRef);
}

CICalendarVFreeBusy::CICalendarVFreeBusy(uint32_t calendarRef)
    : CICalendarComponent(calendarRef), mUnidentifiedKey(MakeUnidentifiedKey()) {}

CICalendarVFreeBusy::CICalendarVFreeBusy(const CICalendarVFreeBusy& other)
    : CICalendarComponent(other),
      mStart(other.mStart),
      mHasStart(other.mHasStart),
      mEnd(other.mEnd),
      mHasEnd(other.mHasEnd),
      mEndFromDuration(other.mEndFromDuration),
      mUnidentifiedKey(other.mUnidentifiedKey) {}

CICalendarVFreeBusy::~CICalendarVFreeBusy() = default;

void CICalendarVFreeBusy::FinishParse() {
  CICalendarComponent::FinishParse();
  mHasStart = GetPropertyValue("DTSTART", mStart);
  timing::ReadEnd(*this, mStart, mEnd, mHasEnd, mEndFromDuration);
  if (!mToBeKept) FixTiming();
}

void CICalendarVFreeBusy::FixTiming() {
  RequireNotKept("timing");
  // Unlike the recurring kinds, an end equal to the start is moved as well.
  if (!mHasStart || mEnd.CompareDateTime(mStart) > 0) return;
  timing::MoveEndToDayAfter(mStart, mEnd, mEndFromDuration);
}

const std::string& CICalendarVFreeBusy::GetDBKey() const {
  return mUID.empty() ? mUnidentifiedKey : mUID;
}

std::unique_ptr<CICalendarComponent> CICalendarVFreeBusy::Clone() const {
  return std::make_unique<CICalendarVFreeBusy>(*this);
}

const std::string& CICalendarVFreeBusy::GetBeginLine() const {
  return GetComponentBeginLine(eComponentVFreeBusy);
}
const std::string& CICalendarVFreeBusy::GetEndLine() const {
  return GetComponentEndLine(eComponentVFreeBusy);
}

}  // namespace iCal
