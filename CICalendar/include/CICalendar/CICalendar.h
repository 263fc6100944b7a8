// A whole iCalendar object: the calendar-level properties, one component database for each
// top-level kind (VEVENT, VTODO, VJOURNAL, VFREEBUSY, VTIMEZONE), the name and description of
// the private calendar properties, a dirty flag and the change records of edited components.
// Parse reads a VCALENDAR stream into it; Generate writes it back with the VTIMEZONEs its
// components use.
//
// The class also holds the library's process-wide state: the parser's factory maps, the
// registry of live calendars by reference number, and the time-zone store, a calendar of its
// own that keeps the first VTIMEZONE seen for each TZID for the life of the process and
// answers the date-time offset lookups of TZIDs that the calendar in scope (ZoneScope) does
// not define itself (it installs the lookup with CICalendarDateTime::SetTimezoneOffsetLookup
// when it is made).
//
// Not copyable. Not synchronised: the process-wide state is unguarded; all use of the
// library must be serialised by the caller. Nothing here throws of its own: a refused line
// is dropped, a refused component deleted, a failed parse returns false.
#ifndef CICALENDAR_CICALENDAR_H
#define CICALENDAR_CICALENDAR_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarComponentBase.h"
#include "CICalendar/CICalendarComponentDB.h"
#include "CICalendar/CICalendarComponentKind.h"
#include "CICalendar/CICalendarComponentRecord.h"
#include "CICalendar/CICalendarWrittenTexts.h"

namespace iCal {

class CICalendarDateTime;
class CICalendarVTimezone;

class CICalendar : public CICalendarComponentBase {
 public:
  // Database indexes, also the parser's factory table values.
  enum DBIndex : int32_t { eVEventDB = 0, eVToDoDB = 1, eVJournalDB = 2, eVFreeBusyDB = 3, eVTimezoneDB = 4 };

  struct ComponentFactoryEntry {
    CICalendarComponentFactory mFactory;
    int32_t mDBIndex;
  };
  using ComponentFactoryMap = std::map<std::string, ComponentFactoryEntry>;
  using EmbeddedFactoryMap = std::map<std::string, CICalendarComponentFactory>;
  using ChangeRecordMap = std::map<std::string, std::unique_ptr<CICalendarComponentRecord>>;
  using CalendarMap = std::map<uint32_t, CICalendar*>;

  // Takes the next reference number (the time-zone store has 1, so the first calendar made
  // by a caller gets 2), registers itself and adds the default PRODID, VERSION and CALSCALE.
  CICalendar();
  // Empties the databases (VEVENT, VTODO, VJOURNAL, VFREEBUSY, VTIMEZONE; every component is
  // told OnRemoved) and leaves the registry.
  ~CICalendar() override;
  CICalendar(const CICalendar&) = delete;
  CICalendar& operator=(const CICalendar&) = delete;

  // Reads unfolded content lines up to the end of the stream. True when a "BEGIN:VCALENDAR"
  // line was read and no calendar-level VERSION or CALSCALE was refused; a refused one ends
  // the reading at once (what was filed before stays). Does not empty the calendar first.
  // After a complete read the calendar's VTIMEZONEs are offered to the time-zone store.
  // A byte-order mark before the first line is skipped. BEGIN and END lines match in any
  // letter case and with blanks or tabs after them. A component of a kind the library does
  // not know, at any level, is held as its text by the calendar or component it is in
  // (CICalendarComponentBase::AddUnknownComponentText) and written back after its
  // properties; nothing in it is read as theirs. Other lines named BEGIN or END (in any
  // case) that open or close nothing are dropped, so what is written always nests. Every
  // overriding instance is linked to its final master by the time the read ends, however
  // it ends. A block of an unknown kind whose own END line never comes holds no component of
  // a known kind: it ends at the first END line that closed nothing in it when no other
  // component was open in it and none of a known kind had begun (as other readers end it),
  // or else loses its begin line; the lines after that are read in its holder, where other
  // readers find them. When `readWhole` is given, it is set to whether the text was read whole: true
  // and the calendar's END line read with every component in it ended, nothing but blank
  // lines before and after it (no second calendar, no appended text), and every other line
  // held as it stands: none dropped (a line that is no property, a stray BEGIN or END line, a
  // NUL byte in a line that is no property), none held in another form (a line starting with
  // white space, which other readers join to the line before it or drop), and every block of
  // an unknown kind ended by its own END line, with the components in it ended by theirs;
  // every component begun filed in its database or adopted by the component it stands in (none
  // refused, none displacing another of its key), no continuation line starting with a
  // vertical tab, a form feed or a carriage return (other readers take it for a line of its
  // own), and every held property written so that other readers read it as they read the line
  // it came from (names and parameters in any letter case, list items split at commas without
  // a backslash, parameter values with their blanks). A text read otherwise would be written
  // back as something other than what it says; a caller that must keep every stored byte keeps
  // such a text as it is. What is read is the same whether or not `readWhole` is given.
  bool Parse(std::istream& is, bool* readWhole = nullptr);
  // With keep true, each VEVENT, VTODO, VJOURNAL and VFREEBUSY that Parse reads from then on
  // is kept as its written text (CICalendarComponent::KeepAsWrittenText) before it is filed;
  // VTIMEZONEs stay whole. For a reader that only writes the calendar back: what it writes
  // (with or without the cache texts) is byte for byte what it would write otherwise, the
  // databases decide as they would, and a large calendar needs a fraction of the memory.
  // A kept component is sealed: editing it, or reading what it no longer holds, throws.
  void SetKeepComponentsAsText(bool keep) { mKeepComponentsAsText = keep; }
  bool IsKeepingComponentsAsText() const { return mKeepComponentsAsText; }
  // Name and description from the first X-WR-CALNAME and X-WR-CALDESC text properties.
  void FinishParse() override;
  // VERSION must be the text "2.0" and CALSCALE the text "GREGORIAN"; every other property
  // passes. Names compare byte for byte.
  static bool ValidateProperty(const CICalendarProperty& property);
  void AddDefaultProperties();

  // AddUsedTimezones, then the whole VCALENDAR: properties, then the VTIMEZONE, VEVENT,
  // VTODO, VJOURNAL and VFREEBUSY databases, each line ending "\r\n".
  void Generate(std::ostream& os, bool forCache) override;
  // Every component of the database in key order (instances "r:" before masters "u:").
  static void GenerateDB(std::ostream& os, const CICalendarComponentDB& db, bool forCache);
  // One component as a calendar of its own: the calendar properties, the VTIMEZONEs it uses
  // (this calendar's, else the store's; nothing is copied), the component and, for a
  // recurring one, its overriding instances; forCache false throughout.
  virtual void GenerateComponent(std::ostream& os, CICalendarComponent& component);
  // Appends the overriding instances of the recurring component uid, from the database of
  // kind (VEVENT for any kind without a database of its own).
  void CollectInstances(CICalendarComponentKind kind, const std::string& uid,
                        std::vector<CICalendarComponent*>& out) const;
  // Copies from the store each VTIMEZONE that a component uses and this calendar lacks.
  void AddUsedTimezones();

  // Files a copy of each of the calendar's VTIMEZONEs whose TZID the store lacks; a TZID
  // already stored keeps its first definition. The copy keeps only what defines the zone:
  // TZID, and in each element DTSTART, TZOFFSETFROM, TZOFFSETTO, TZNAME, RRULE and RDATE,
  // with no parameter but VALUE. A full store takes no more zones; a zone whose text would
  // take the store past its byte bound is not stored.
  static void StoreTimezones(const CICalendar& calendar);
  // The most zones the store keeps. The store lives as long as the process, so calendars that
  // keep bringing new TZIDs must not make it grow for ever; real calendars use a few hundred
  // zones at most. Tests lower it. REQUIRES: called while no other thread uses the library.
  static constexpr std::size_t kDefaultTimezoneStoreLimit = 10000;
  static void SetTimezoneStoreLimit(std::size_t zones);
  static std::size_t GetTimezoneStoreLimit();
  // The most bytes of zone text (as the stored copies are written) the store keeps. Every
  // zone of the time-zone database, with all its RDATEs, is about 0.8 MB of such text and
  // holds about 15 MB of heap; the bound leaves room for five times that. Tests lower it.
  // REQUIRES: as above.
  static constexpr std::size_t kDefaultTimezoneStoreByteLimit = 4u << 20;
  static void SetTimezoneStoreByteLimit(std::size_t bytes);
  static std::size_t GetTimezoneStoreByteLimit();
  // The bytes of zone text the store holds.
  static std::size_t GetTimezoneStoreBytes();
  // The most heap that the store's zones may hold, as ZoneHeapMeasure counts it. Zones of
  // many small elements hold many times their text in heap (a bare element, thirty bytes of
  // text, is a component of its own with its tables), so the bound on text alone would let
  // the store hold gigabytes; a zone that would take the store past this bound is not stored.
  // Every zone of the time-zone database, with all its RDATEs, holds about 15 MB; a calendar
  // that names stored zones copies them when it is written, so the store and the copies of a
  // small calendar stay well within 150 MB. Tests lower it. REQUIRES: as above.
  static constexpr std::size_t kDefaultTimezoneStoreMemoryLimit = 32u << 20;
  static void SetTimezoneStoreMemoryLimit(std::size_t bytes);
  static std::size_t GetTimezoneStoreMemoryLimit();
  // The heap the store's zones hold, as ZoneHeapMeasure counts it.
  static std::size_t GetTimezoneStoreMemory();
  // The heap a zone holds, counted from what it is made of: its elements, its properties and
  // the bytes of its text (`textBytes`, as the zone is written). At least what the zone holds
  // on the heap, as long as its onset caches are empty (those are bounded process-wide).
  static std::size_t ZoneHeapMeasure(const CICalendarComponent& zone, std::size_t textBytes);
  // The store's VTIMEZONE of that TZID, or null.
  static CICalendarVTimezone* FindStoredTimezone(const std::string& tzid);

  // While one is open, zoned date-times are converted against the calendar's own VTIMEZONEs
  // for the TZIDs it defines, and against the store only for the TZIDs it does not: another
  // calendar's definition of a TZID, stored first, does not change this calendar's times.
  // Parse opens one for the calendar it reads, so that the times it converts and caches
  // while reading (an end compared with a start in another zone) are those of the calendar's
  // own zones from its first reading on. A caller that converts a calendar's times after
  // reading it (expanding its recurrences, comparing times in different zones) opens one for
  // that calendar. The calendar must outlive the scope. One is in force at a time per process
  // (the innermost); not synchronised, like the rest of the library.
  class ZoneScope {
   public:
    explicit ZoneScope(const CICalendar& calendar);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;
    // The TZIDs that the calendar did not define when a date-time of theirs was converted in
    // this scope (the store's zone, or none, answered).
    const std::set<std::string>& GetAnsweredElsewhere() const { return mAnsweredElsewhere; }

   private:
    friend class CICalendar;
    const CICalendar& mCalendar;
    ZoneScope* mOuter;
    uint64_t mSerial;  // tells this scope from an earlier one made at the same address
    std::set<std::string> mAnsweredElsewhere;
  };
  // The zone that converts a date-time of this TZID now: the VTIMEZONE of the calendar of the
  // innermost ZoneScope when it defines the TZID, else the store's; null when neither has one.
  static CICalendarVTimezone* FindTimezoneInScope(const std::string& tzid);
  // The live calendar of that reference number, or null.
  static CICalendar* FindCalendar(uint32_t ref);
  // The time-zone store (reference number 1).
  static CICalendar& GetTimezoneStore();
  static void InitComponentFactories();
  static const ComponentFactoryMap& GetComponentFactories();
  static const EmbeddedFactoryMap& GetEmbeddedFactories();

  // Files a change record for the component under its database key unless one is there.
  void RecordChange(const CICalendarComponent& component);

  uint32_t GetRef() const { return mRef; }
  bool IsDirty() const { return mDirty; }
  void SetDirty(bool dirty) { mDirty = dirty; }
  const std::string& GetName() const { return mName; }
  const std::string& GetDescription() const { return mDescription; }
  const ChangeRecordMap& GetChangeRecords() const { return mChangeRecords; }

  // The databases, by index (REQUIRES: 0 to 4) and by kind.
  CICalendarComponentDB& GetDB(int32_t index) { return mDatabases[index]; }
  const CICalendarComponentDB& GetDB(int32_t index) const { return mDatabases[index]; }
  CICalendarComponentDB& GetVEvents() { return mDatabases[eVEventDB]; }
  CICalendarComponentDB& GetVToDos() { return mDatabases[eVToDoDB]; }
  CICalendarComponentDB& GetVJournals() { return mDatabases[eVJournalDB]; }
  CICalendarComponentDB& GetVFreeBusys() { return mDatabases[eVFreeBusyDB]; }
  CICalendarComponentDB& GetVTimezones() { return mDatabases[eVTimezoneDB]; }
  const CICalendarComponentDB& GetVTimezones() const { return mDatabases[eVTimezoneDB]; }

 private:
  struct StoreTag {};
  explicit CICalendar(StoreTag);
  void Register();
  static CICalendarVTimezone* FindStoredTimezoneUncached(const std::string& tzid);
  bool IsTimezoneStore() const { return this == &sTimezones; }
  // After a read: the components that converted times of a TZID which the calendar defined
  // only further on (answered then by the store, or not at all) read their timing again,
  // now against the calendar's zone, as they would have with the zone before them.
  void ReadTimingAgainForLateZones(const std::set<std::string>& answeredElsewhere);

  // The process-wide state. Defined in one file, in this order, so that it is made before any
  // caller runs (the registry before the store, which registers itself) and destroyed in the
  // reverse order at process exit.
  static CalendarMap sCalendars;              // the live calendars by reference number
  static uint32_t sNextRef;                   // the number the next calendar takes
  static ComponentFactoryMap sComponentFactories;  // filled at the first parse
  static EmbeddedFactoryMap sEmbeddedFactories;    // filled at the first parse
  static CICalendar sTimezones;               // the time-zone store

  uint32_t mRef = 0;
  bool mDirty = false;
  bool mKeepComponentsAsText = false;
  std::shared_ptr<CICalendarWrittenTexts> mWrittenTexts;  // made at the first component kept

  // The TZIDs that the components kept as text use, so that AddUsedTimezones need not visit
  // every component of a large calendar again. They stand for the databases only while each
  // holds nothing but kept components, none displaced: every kept component was filed into
  // a database unchanged since the one before, and grew it by one.
  void NoteKeptComponent(int32_t index, uint64_t revisionBefore, const CICalendarComponent& component);
  bool KeptTZIDsStandForTheDatabases() const;
  std::set<std::string> mKeptTZIDs;
  uint64_t mKeptRevision[4] = {0, 0, 0, 0};  // of each database after its last kept component
  std::size_t mKeptCount[4] = {0, 0, 0, 0};
  bool mKeptTZIDsStand = true;
  std::string mName;
  std::string mDescription;
  CICalendarComponentDB mDatabases[5];
  ChangeRecordMap mChangeRecords;
};

}  // namespace iCal

#endif
