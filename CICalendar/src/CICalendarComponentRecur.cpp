#include "CICalendar/CICalendarComponentRecur.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "CICalendar/CICalendarPeriod.h"
#include "CICalendarComponentTiming.h"

namespace iCal {

namespace {

// Numbers the recurring components in the order they are made, which for a parse is the
// order of reading.
std::atomic<uint64_t> gNextSerial{0};

}  // namespace

CICalendarComponentRecur::CICalendarComponentRecur(uint32_t calendarRef)
    : CICalendarComponent(calendarRef), mMaster(this), mSerial(gNextSerial++) {}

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
      mThisAndPrior(other.mThisAndPrior),
      mRecurrenceSetPending(other.mRecurrenceSetPending),
      mRecurrenceSetAsRead(other.mRecurrenceSetAsRead),
      mSerial(other.mSerial) {
  if (other.mRecurrenceSet) {
    mRecurrenceSet = std::make_unique<CICalendarRecurrenceSet>();
    *mRecurrenceSet = *other.mRecurrenceSet;
  }
  if (other.mSetAsRead) mSetAsRead = std::make_unique<const CICalendarRecurrenceSet>(*other.mSetAsRead);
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

std::string CICalendarComponentRecur::MakeUnidentifiedKey(bool instance, uint64_t serial) {
  // Every key made from a UID has ':' as its second byte, so '#' keeps these apart from all
  // of them. The prefixes place them where "r:" and "u:" alone would sort (instances before
  // masters), and the fixed-width number keeps them in reading order.
  char key[2 + 16 + 1];
  std::snprintf(key, sizeof key, "%c#%016llx", instance ? 'r' : 'u',
                static_cast<unsigned long long>(serial));
  return key;
}

std::string CICalendarComponentRecur::BuildKey() const {
  // Without a UID nothing tells two components apart or ties an instance to its master, so
  // each keeps a key of its own and is written as it was read.
  if (mUID.empty()) return MakeUnidentifiedKey(mHasRecurrenceID, mSerial);
  return mHasRecurrenceID ? MakeInstanceKey(mUID, mRecurrenceID.GetText()) : MakeMasterKey(mUID);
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
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, CICalendarDuration& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, CICalendarDateTime& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, std::string& out) const {
  if (CICalendarComponent::GetPropertyValue(name, out)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetPropertyValue(name, out);
}

bool CICalendarComponentRecur::GetPropertyValue(const std::string& name, int32_t& out,
                                                CICalendarValueType type) const {
  if (CICalendarComponent::GetPropertyValue(name, out, type)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetPropertyValue(name, out, type);
}

bool CICalendarComponentRecur::GetRecurrenceRules(const std::string& name, CICalendarRecurrenceSet& set,
                                                  bool add) const {
  if (CICalendarComponent::GetRecurrenceRules(name, set, add)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetRecurrenceRules(name, set, add);
}

bool CICalendarComponentRecur::GetRecurrenceDates(const std::string& name, CICalendarRecurrenceSet& set,
                                                  bool add) {
  if (CICalendarComponent::GetRecurrenceDates(name, set, add)) return true;
  return HasMasterOtherThanThis() && mMaster->AnswersFor(name) && mMaster->GetRecurrenceDates(name, set, add);
}

// ---- identity ------------------------------------------------------------------------------

std::string CICalendarComponentRecur::GetMasterDBKey() const { return MakeMasterKey(mUID); }

void CICalendarComponentRecur::AssignUID(const std::string& uid) {
  CICalendarComponent::AssignUID(uid);
  mKey = BuildKey();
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
  if (!mToBeKept) FixTiming();

  GetPropertyValue("SUMMARY", mSummary);

  mHasRecurrenceID = GetPropertyValue("RECURRENCE-ID", mRecurrenceID);
  mKey = BuildKey();
  if (mHasRecurrenceID) {
    const CICalendarProperty* own = FindFirst("RECURRENCE-ID");
    const std::string range = own != nullptr ? own->GetAttributeValue("RANGE") : std::string();
    mThisAndFuture = range == "THISANDFUTURE";
    mThisAndPrior = range == "THISANDPRIOR";
  }

  if (mToBeKept || !HoldsRecurrenceProperty()) return;
  if (HasMasterOtherThanThis()) {
    // A linked instance's set holds the master's rules and dates as well: built when asked
    // for, so that many instances of a master with many dates do not each hold a copy.
    mRecurrenceSet.reset();
    mSetAsRead.reset();
    mRecurrenceSetPending = true;
  } else {
    // Appended to a set made earlier, it no longer holds what one reading gives.
    const bool fresh = !mRecurrenceSet;
    mSetAsRead.reset();
    mRecurrenceSetAsRead = false;
    AddRecurrences(true);
    mRecurrenceSetAsRead = fresh && !HasMasterOtherThanThis();
  }
}

const CICalendarRecurrenceSet* CICalendarComponentRecur::GetRecurrenceSet() const {
  RequireNotKept("recurrence set");
  // Building the set is not a change of the component; the set is a cache of its properties
  // and its master's.
  const_cast<CICalendarComponentRecur*>(this)->BuildPendingSet();
  return mRecurrenceSet.get();
}

CICalendarRecurrenceSet* CICalendarComponentRecur::GetRecurrenceSet() {
  RequireNotKept("recurrence set");
  BuildPendingSet();
  // The caller may change it: what was read is kept aside for the instances (a copy that
  // shares the lists, which the set copies before it changes them).
  if (mRecurrenceSetAsRead && mRecurrenceSet && !mSetAsRead)
    mSetAsRead = std::make_unique<const CICalendarRecurrenceSet>(*mRecurrenceSet);
  return mRecurrenceSet.get();
}

void CICalendarComponentRecur::BuildPendingSet() {
  if (!mRecurrenceSetPending) return;
  mRecurrenceSetPending = false;
  mRecurrenceSet.reset();
  mSetAsRead.reset();
  mRecurrenceSetAsRead = false;
  // Its own once, then what reading through the master gives (its own again where it has
  // them); repeated date-times drop out in the expansion.
  AddRecurrences(false);
  AddRecurrences(true);
}

const CICalendarRecurrenceSet* CICalendarComponentRecur::SetAsRead() const {
  if (!mRecurrenceSetAsRead || mRecurrenceSetPending || HasMasterOtherThanThis()) return nullptr;
  return mSetAsRead ? mSetAsRead.get() : mRecurrenceSet.get();
}

void CICalendarComponentRecur::AddRulesThroughMaster(const char* name, CICalendarRecurrenceSet& set, bool add) {
  // As the dates; only rules that were never expanded (their caches are what a copy of them
  // would carry along).
  if (!HasProperty(name) && HasMasterOtherThanThis()) {
    if (const CICalendarRecurrenceSet* master = mMaster->SetAsRead()) {
      const CICalendarRecurrenceSet::RuleList& rules = add ? master->GetRules() : master->GetExrules();
      if (std::none_of(rules.begin(), rules.end(), [](const CICalendarRecurrence& rule) { return rule.IsCacheValid(); })) {
        if (add) {
          set.AddSharedRules(master->ShareRules());
        } else {
          set.AddSharedExrules(master->ShareExrules());
        }
        return;
      }
    }
  }
  GetRecurrenceRules(name, set, add);
}

void CICalendarComponentRecur::AddDatesThroughMaster(const char* name, CICalendarRecurrenceSet& set, bool add) {
  // Without dates of its own, an instance reads its master's: those its master read into its
  // own set, held by both instead of copied into every instance.
  if (!HasProperty(name) && HasMasterOtherThanThis()) {
    if (const CICalendarRecurrenceSet* master = mMaster->SetAsRead()) {
      if (add) {
        set.AddSharedDates(master->ShareDates());
      } else {
        set.AddSharedExdates(master->ShareExdates());
      }
      return;
    }
  }
  GetRecurrenceDates(name, set, add);
}

bool CICalendarComponentRecur::HoldsRecurrenceProperty() const {
  return HasProperty("RRULE") || HasProperty("RDATE") || HasProperty("EXRULE") || HasProperty("EXDATE");
}

void CICalendarComponentRecur::AddRecurrences(bool throughMaster) {
  if (!mRecurrenceSet) mRecurrenceSet = std::make_unique<CICalendarRecurrenceSet>();
  CICalendarRecurrenceSet& set = *mRecurrenceSet;
  if (throughMaster) {
    AddRulesThroughMaster("RRULE", set, true);
    AddDatesThroughMaster("RDATE", set, true);
    AddRulesThroughMaster("EXRULE", set, false);
    AddDatesThroughMaster("EXDATE", set, false);
  } else {
    CICalendarComponent::GetRecurrenceRules("RRULE", set, true);
    CICalendarComponent::GetRecurrenceDates("RDATE", set, true);
    CICalendarComponent::GetRecurrenceRules("EXRULE", set, false);
    CICalendarComponent::GetRecurrenceDates("EXDATE", set, false);
  }
}

void CICalendarComponentRecur::KeepAsWrittenText(const std::shared_ptr<CICalendarWrittenTexts>& store) {
  CICalendarComponent::KeepAsWrittenText(store);
  mRecurrenceSet.reset();
  mSetAsRead.reset();
  mRecurrenceSetPending = false;
  mRecurrenceSetAsRead = false;
  // Nothing reads these from a kept component; freed now, while they are in the processor's
  // caches, rather than when the calendar goes.
  std::string().swap(mSummary);
  mDTSTAMP = CICalendarDateTime();
  mHasDTSTAMP = false;
  mStart = CICalendarDateTime();
  mHasStart = false;
  mEnd = CICalendarDateTime();
  mHasEnd = false;
  mEndFromDuration = false;
}

void CICalendarComponentRecur::FixTiming() {
  RequireNotKept("timing");
  if (!mHasStart || mEnd.CompareDateTime(mStart) >= 0) return;
  timing::MoveEndToDayAfter(mStart, mEnd, mEndFromDuration);
}

void CICalendarComponentRecur::ReadAgain() {
  RequireNotKept("timing");
  if (HasMasterOtherThanThis()) {
    TakeMasterTiming();
    return;
  }
  // Its instances hold the lists they share with the set, not the set itself.
  mRecurrenceSet.reset();
  mSetAsRead.reset();
  mRecurrenceSetPending = false;
  mRecurrenceSetAsRead = false;
  FinishParse();
}

void CICalendarComponentRecur::TakeMasterTiming() {
  if (!HasMasterOtherThanThis()) return;
  if (IsKeptAsWrittenText()) {
    // What FinishParse would load of the sequence, and nothing of what keeping dropped.
    GetPropertyValue("SEQUENCE", mSequence, eValueInteger);
    mLoadedSequence = mSequence;
    return;
  }
  // FinishParse leaves the set to be built from this component and its current master when
  // it is asked for, so it holds what one link gives however often the instance is linked.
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
