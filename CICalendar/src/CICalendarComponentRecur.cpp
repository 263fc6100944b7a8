#include "CICalendar/CICalendarComponentRecur.h"

#include "CICalendar/CICalendarPeriod.h"
#include "CICalendarComponentTiming.h"

namespace iCal {

CICalendarComponentRecur::CICalendarComponentRecur(uint32_t calendarRef)
    : CICalendarComponent(calendarRef), mMaster(this) {}

CICalendarComponentRecur::CICalendarComponentRecur(const CICalendarComponentRecur& other)
    : CICalendarComponent(other),
      mMaster(other.mMaster == nullptr || other.mMaster == &other ? this : other.mMaster),
      mKey(other.mKey),
      mSummary(other.mSummary),
      mDTSTAMP(other.mDTSTAMP),
      mHasDTSTAMP(other.mHasDTSTAMP),
      mStart(other.mStart),
      mHasStart(other.mHasStart),
      mEnd(other.mEnd),
      mHasEnd(other.mHasEnd),
      mEndFromDuration(other.mEndFromDuration),
      mRecurrenceID(other.mRecurrenceID),
      mHasRecurrenceID(other.mHasRecurrenceID),
      mThisAndFuture(other.mThisAndFuture),
      mThisAndPrior(other.mThisAndPrior) {
  if (other.mRecurrenceSet) {
    mRecurrenceSet = std::make_unique<CICalendarRecurrenceSet>();
    *mRecurrenceSet = *other.mRecurrenceSet;
  }
  if (HasMasterOtherThanThis()) mMaster->mLinkedInstances.insert(this);
}

CICalendarComponentRecur::~CICalendarComponentRecur() {
  // A caller may keep a copy of an instance longer than the database keeps the master.
  for (CICalendarComponentRecur* instance : mLinkedInstances) instance->mMaster = instance;
  if (HasMasterOtherThanThis()) mMaster->mLinkedInstances.erase(this);
}

void CICalendarComponentRecur::SetMaster(CICalendarComponentRecur* master) {
  // Typed reads follow the chain of masters; a chain that came back here would never end.
  for (CICalendarComponentRecur* step = master; step != nullptr; step = step->mMaster) {
    if (step == this) {
      master = this;
      break;
    }
    if (step->mMaster == step) break;
  }
  if (HasMasterOtherThanThis()) mMaster->mLinkedInstances.erase(this);
  mMaster = master;
  if (HasMasterOtherThanThis()) mMaster->mLinkedInstances.insert(this);
}

std::string CICalendarComponentRecur::MakeMasterKey(const std::string& uid) { return "u:" + uid; }

std::string CICalendarComponentRecur::MakeInstanceKey(const std::string& uid, const std::string& rid) {
  return "r:" + uid + rid;
}

CICalendarDateTime CICalendarComponentRecur::AddDuration(const CICalendarDateTime& dt,
                                                         const CICalendarDuration& duration) {
  CICalendarDateTime result(dt);
  // AddSeconds widens before adding, so a huge duration cannot overflow the seconds field.
  result.AddSeconds(duration.GetTotalSeconds());
  result.mPosixCached = false;
  return result;
}

// ---- typed reading with the master as fallback ----------------------------------------------

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, CICalendarPeriod& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, CICalendarDuration& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, CICalendarDateTime& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, std::string& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, int32_t& out,
                                                CICalendarValueType type) const {
  if (CICalendarComponent::GetPropertyValue(name, out, type)) return true;
  return HasMasterOtherThanThis() && mMaster->GetPropertyValue(name, out, type);
}

bool CICalendarComponentRecur::GetRecurrenceRules(const std::string& name, CICalendarRecurrenceSet& set,
                                                  bool add) const {
  if (CICalendarComponent::GetRecurrenceRules(name, set, add)) return true;
  return HasMasterOtherThanThis() && mMaster->GetRecurrenceRules(name, set, add);
}

bool CICalendarComponentRecur::GetRecurrenceDates(const std::string& name, CICalendarRecurrenceSet& set,
                                                  bool add) {
  if (CICalendarComponent::GetRecurrenceDates(name, set, add)) return true;
  return HasMasterOtherThanThis() && mMaster->GetRecurrenceDates(name, set, add);
}

// ---- identity ------------------------------------------------------------------------------

std::string CICalendarComponentRecur::GetMasterDBKey() const { return MakeMasterKey(mUID); }

void CICalendarComponentRecur::AssignUID(const std::string& uid) {
  CICalendarComponent::AssignUID(uid);
  mKey = mHasRecurrenceID ? MakeInstanceKey(mUID, mRecurrenceID.GetText()) : MakeMasterKey(mUID);
}

void CICalendarComponentRecur::StampDTSTAMP() {
  CICalendarComponent::StampDTSTAMP();
  mHasDTSTAMP = GetPropertyValue("DTSTAMP", mDTSTAMP);
}

// ---- parsing -------------------------------------------------------------------------------

void CICalendarComponentRecur::FinishParse() {
  CICalendarComponent::FinishParse();

  mHasDTSTAMP = GetPropertyValue("DTSTAMP", mDTSTAMP);
  mHasStart = GetPropertyValue("DTSTART", mStart);

  timing::ReadEnd(*this, mStart, mEnd, mHasEnd, mEndFromDuration);
  FixTiming();

  GetPropertyValue("SUMMARY", mSummary);

  mHasRecurrenceID = GetPropertyValue("RECURRENCE-ID", mRecurrenceID);
  if (mHasRecurrenceID) {
    mKey = MakeInstanceKey(mUID, mRecurrenceID.GetText());
    const CICalendarProperty* own = FindFirst("RECURRENCE-ID");
    const std::string range = own != nullptr ? own->GetAttributeValue("RANGE") : std::string();
    mThisAndFuture = range == "THISANDFUTURE";
    mThisAndPrior = range == "THISANDPRIOR";
  } else {
    mKey = MakeMasterKey(mUID);
  }

  if (HasProperty("RRULE") || HasProperty("RDATE") || HasProperty("EXRULE") || HasProperty("EXDATE")) {
    if (!mRecurrenceSet) mRecurrenceSet = std::make_unique<CICalendarRecurrenceSet>();
    GetRecurrenceRules("RRULE", *mRecurrenceSet, true);
    GetRecurrenceDates("RDATE", *mRecurrenceSet, true);
    GetRecurrenceRules("EXRULE", *mRecurrenceSet, false);
    GetRecurrenceDates("EXDATE", *mRecurrenceSet, false);
  }
}

void CICalendarComponentRecur::FixTiming() {
  if (!mHasStart || mEnd.CompareDateTime(mStart) >= 0) return;
  timing::MoveEndToDayAfter(mStart, mEnd, mEndFromDuration);
}

void CICalendarComponentRecur::TakeMasterTiming() {
  if (!HasMasterOtherThanThis()) return;
  FinishParse();
  const bool ownStart = HasProperty("DTSTART");
  if (!ownStart) mStart = mRecurrenceID;
  if (!HasProperty("DTEND") && !HasProperty("DURATION")) {
    mEnd = AddDuration(mStart, mMaster->mEnd.Subtract(mMaster->mStart));
    return;
  }
  if (HasProperty("DURATION") && !ownStart) {
    CICalendarDuration duration;
    GetPropertyValue("DURATION", duration);
    mEnd = AddDuration(mStart, duration);
  }
}

}  // namespace iCal
