// The common base of the recurring kinds VEVENT, VTODO and VJOURNAL. At FinishParse it loads
// the timing (DTSTAMP, DTSTART, the end from DTEND or DURATION), SUMMARY, RECURRENCE-ID with
// its RANGE, and the RRULE/RDATE/EXRULE/EXDATE of the component into a recurrence set. It
// gives recurring components their database keys: "u:" + UID for a master, "r:" + UID +
// RECURRENCE-ID text for an overriding instance, and to each component without UID a key of
// its own that no UID gives (MakeUnidentifiedKey). Once a component database has linked an
// instance to its master, every typed read that finds nothing in the instance falls back to
// the master, and TakeMasterTiming completes the instance's timing from the master's.
//
// Not synchronised. The master is not owned: the component database that links an instance
// keeps the master alive for as long as the instance is stored with it. A master that is
// destroyed while instances (or copies of them) still point at it unlinks them first, so
// they fall back to themselves instead of to a destroyed component.
#ifndef CICALENDAR_CICALENDARCOMPONENTRECUR_H
#define CICALENDAR_CICALENDARCOMPONENTRECUR_H

#include <memory>
#include <set>
#include <string>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarRecurrenceSet.h"

namespace iCal {

class CICalendarComponentRecur : public CICalendarComponent {
 public:
  ~CICalendarComponentRecur() override;

  void FinishParse() override;

  // The base readers; when they find nothing and a master other than this component is
  // linked, the master's same reader. A master kept as its written text lends only what it
  // still answers for (SEQUENCE, RECURRENCE-ID): an instance read without keeping and
  // linked to it reads nothing else through it.
  bool GetPropertyValue(const std::string& name, CICalendarPeriod& out) const override;
  bool GetPropertyValue(const std::string& name, CICalendarDuration& out) const override;
  bool GetPropertyValue(const std::string& name, CICalendarDateTime& out) const override;
  bool GetPropertyValue(const std::string& name, std::string& out) const override;
  bool GetPropertyValue(const std::string& name, int32_t& out,
                        CICalendarValueType type) const override;
  bool GetRecurrenceRules(const std::string& name, CICalendarRecurrenceSet& set,
                          bool add) const override;
  bool GetRecurrenceDates(const std::string& name, CICalendarRecurrenceSet& set,
                          bool add) override;

  const std::string& GetDBKey() const override { return mKey; }
  std::string GetMasterDBKey() const override;
  // Also builds the key again from the new UID.
  void AssignUID(const std::string& uid) override;
  // Also reads DTSTAMP into the DTSTAMP member again.
  void StampDTSTAMP() override;
  bool IsMaster() const override { return !mHasRecurrenceID; }

  // "u:" + uid.
  static std::string MakeMasterKey(const std::string& uid);
  // "r:" + uid + rid (the date-time's text form; no TZID).
  static std::string MakeInstanceKey(const std::string& uid, const std::string& rid);
  // The key of a component without UID: "u#" (master) or "r#" (instance) and the serial in
  // 16 hex digits. No UID gives such a key.
  static std::string MakeUnidentifiedKey(bool instance, uint64_t serial);
  // A copy of dt moved by the duration's total seconds (32-bit, negated when backward) and
  // normalised; the zone stays.
  static CICalendarDateTime AddDuration(const CICalendarDateTime& dt,
                                        const CICalendarDuration& duration);

  // Also drops the recurrence set, SUMMARY and the timing: GetRecurrenceSet, GetSummary,
  // GetDTSTAMP, GetStart, GetEnd (and their Has... companions) then refuse, as the kinds'
  // own loaded members do.
  void KeepAsWrittenText(const std::shared_ptr<CICalendarWrittenTexts>& store) override;
  using CICalendarComponent::KeepAsWrittenText;
  // Moves an end earlier than the start to the beginning of the day after the start.
  void FixTiming();
  // Called by the component database each time it links this instance to a master: runs
  // the kind's FinishParse again (now reading through to the master) and completes start
  // and end from the RECURRENCE-ID and the master's length (reading DTSTART, DTEND and
  // DURATION). The recurrence set is first brought back to the component's own rules and
  // dates, so that it ends up the same after any number of links: its own once more and the
  // current master's, never an earlier master's. A component kept as its written text has
  // no timing or set: of all this it reloads only the sequence (an instance without a
  // SEQUENCE of its own carries its master's), which is what filing it reads.
  void TakeMasterTiming();

  // Reads the component's properties again as FinishParse first did, its recurrence set made
  // anew from them (what was handed out or changed of the old one is dropped); a linked
  // instance is linked again (TakeMasterTiming). For a component whose times were converted
  // before the zone they name was known. REQUIRES: not kept as its written text.
  void ReadAgain();

  // The master; this component itself until a database links it. Not owned.
  CICalendarComponentRecur* GetMaster() const { return mMaster; }
  // Links this component to `master` (null or this: no master to fall back to). A master
  // whose own chain of masters leads back here is not taken: the component becomes its own.
  void SetMaster(CICalendarComponentRecur* master);

  const std::string& GetSummary() const { return Loaded(mSummary, "SUMMARY"); }
  const CICalendarDateTime& GetDTSTAMP() const { return Loaded(mDTSTAMP, "DTSTAMP"); }
  bool HasDTSTAMP() const { return Loaded(mHasDTSTAMP, "DTSTAMP"); }
  const CICalendarDateTime& GetStart() const { return Loaded(mStart, "start"); }
  bool HasStart() const { return Loaded(mHasStart, "start"); }
  const CICalendarDateTime& GetEnd() const { return Loaded(mEnd, "end"); }
  bool HasEnd() const { return Loaded(mHasEnd, "end"); }
  bool IsEndFromDuration() const { return Loaded(mEndFromDuration, "end"); }
  const CICalendarDateTime& GetRecurrenceID() const { return mRecurrenceID; }
  bool HasRecurrenceID() const { return mHasRecurrenceID; }
  bool IsThisAndFuture() const { return mThisAndFuture; }
  bool IsThisAndPrior() const { return mThisAndPrior; }
  // Null when the component has none of RRULE, RDATE, EXRULE and EXDATE. A linked instance's
  // set is built at the first call after a link, from its own properties and the master's;
  // an instance whose master is gone by then gets its own rules and dates only. Where the
  // instance has no RRULE, RDATE, EXRULE or EXDATE of its own, it holds the very list its
  // master read at FinishParse, shared, also after the master's set was handed out for
  // changing (the changing form below): the master keeps the lists it read for its instances,
  // so that what a caller does to the master's set neither reaches its instances nor makes
  // each of them copy its master's lists.
  const CICalendarRecurrenceSet* GetRecurrenceSet() const;
  CICalendarRecurrenceSet* GetRecurrenceSet();

 protected:
  explicit CICalendarComponentRecur(uint32_t calendarRef);
  CICalendarComponentRecur(const CICalendarComponentRecur& other);

  CICalendarComponentRecur* mMaster;  // not owning; this by default
  std::string mKey;
  std::string mSummary;
  CICalendarDateTime mDTSTAMP;
  bool mHasDTSTAMP = false;
  CICalendarDateTime mStart;
  bool mHasStart = false;
  CICalendarDateTime mEnd;
  bool mHasEnd = false;
  bool mEndFromDuration = false;
  CICalendarDateTime mRecurrenceID;
  bool mHasRecurrenceID = false;
  bool mThisAndFuture = false;
  bool mThisAndPrior = false;
  std::unique_ptr<CICalendarRecurrenceSet> mRecurrenceSet;
  // The set is to be built from this component and its master at the next GetRecurrenceSet.
  bool mRecurrenceSetPending = false;
  // The set holds exactly what one reading of this component's own properties gave (or did
  // until it was handed out for changing; mSetAsRead then holds that): its instances may share
  // its lists.
  bool mRecurrenceSetAsRead = false;
  // The set as read, kept from the moment it is handed out for changing; null before.
  std::unique_ptr<const CICalendarRecurrenceSet> mSetAsRead;

 private:
  bool HasMasterOtherThanThis() const { return mMaster != nullptr && mMaster != this; }
  bool HoldsRecurrenceProperty() const;
  // The database key from the UID and RECURRENCE-ID, or a key of its own without a UID.
  std::string BuildKey() const;
  // Appends the RRULE, RDATE, EXRULE and EXDATE to the set (made when there is none): read
  // through to the master, or from this component's own properties only.
  void AddRecurrences(bool throughMaster);
  // Builds the set of a linked instance when it is due.
  void BuildPendingSet();
  // This component's set when its instances may share its date lists, else null.
  const CICalendarRecurrenceSet* SetAsRead() const;
  // The RRULE (add) or EXRULE rules, and the RDATE (add) or EXDATE dates, as reading through
  // the master gives them.
  void AddRulesThroughMaster(const char* name, CICalendarRecurrenceSet& set, bool add);
  void AddDatesThroughMaster(const char* name, CICalendarRecurrenceSet& set, bool add);

  // The components whose master this is (other than itself); not owned, never copied.
  std::set<CICalendarComponentRecur*> mLinkedInstances;
  // Order of making (shared by copies): the key of a component without UID.
  uint64_t mSerial;
};

}  // namespace iCal

#endif
