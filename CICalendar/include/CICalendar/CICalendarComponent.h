// The abstract base of every calendar component (VEVENT, VTODO, VJOURNAL, VFREEBUSY,
// VTIMEZONE with its STANDARD and DAYLIGHT elements, VALARM). Beside the properties it
// holds what every component has: the reference number of the calendar that made it, its
// UID and SEQUENCE, the components embedded in it (owned, in order of adoption), two
// private texts kept for a client's cache (RURL and ETAG), and the virtual interface
// through which calendars and component databases handle components of any kind. It
// writes itself as a BEGIN ... END block and carries the identity and change-tracking
// operations for callers that edit calendars.
//
// Not synchronised: one component from one thread at a time; the UID counter and the
// calendar hook are process-wide and unsynchronised like the rest of the library.
#ifndef CICALENDAR_CICALENDARCOMPONENT_H
#define CICALENDAR_CICALENDARCOMPONENT_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CICalendar/CICalendarComponentBase.h"
#include "CICalendar/CICalendarComponentKind.h"

namespace iCal {

class CICalendarWrittenTexts;

class CICalendarComponent : public CICalendarComponentBase {
 public:
  using ComponentList = std::vector<std::unique_ptr<CICalendarComponent>>;

  ~CICalendarComponent() override;

  // UID, SEQUENCE (INTEGER) and the loaded sequence; then the private RURL and ETAG texts
  // are taken out of the properties.
  void FinishParse() override;
  // Begin line, properties, (forCache: RURL then ETAG when not empty), embedded
  // components in order of adoption, end line; each line ends "\r\n".
  void Generate(std::ostream& os, bool forCache) override;

  // A new copy owned by the caller: properties, identity, cache texts and clones of the
  // embedded components (whose parent is the copy); the copy itself has no parent.
  virtual std::unique_ptr<CICalendarComponent> Clone() const = 0;
  virtual CICalendarComponentKind GetKind() const = 0;
  virtual const std::string& GetBeginLine() const = 0;
  virtual const std::string& GetEndLine() const = 0;
  // The lower-case component name, or empty.
  virtual std::string GetMimeName() const = 0;
  // Offers a child. On true this component owns it (moved out of `component`, its parent
  // set to this); on false `component` is left with the caller. Refuses every child here.
  virtual bool AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>& component);
  // The key under which a component database files the component; here the UID.
  virtual const std::string& GetDBKey() const;
  virtual std::string GetMasterDBKey() const;
  // Sets the UID (a generated one when `uid` is empty) and replaces the UID property.
  virtual void AssignUID(const std::string& uid);
  // Replace DTSTAMP, respectively LAST-MODIFIED, by the current UTC time.
  virtual void StampDTSTAMP();
  virtual void StampLastModified();
  // Called by a component database after it stored / before it destroys the component:
  // passed to every embedded component, then the changed flag is set.
  virtual void OnAdded();
  virtual void OnRemoved();
  // Clears UID, SEQUENCE and DTSTAMP (fields and properties), also of the embedded
  // components, and the cache texts; sets the changed flag. Assigns no new UID.
  virtual void ResetIdentity();
  // Raises SEQUENCE, stamps LAST-MODIFIED, passes the mark to the embedded components, sets
  // the changed flag and tells the calendar (through the calendar hook, when installed).
  virtual void MarkChanged();
  virtual bool IsMaster() const { return true; }
  // Adds the TZID of every single zoned date-time value (not date-only, not UTC) among the
  // component's own properties. Embedded components and lists are not looked at.
  virtual void CollectTZIDs(std::set<std::string>& tzids) const;

  // Keeps the component as its written text, for a reader that writes what it read once
  // and looks at nothing else: writes the component as Generate does into `store`, notes the
  // TZIDs that CollectTZIDs finds, then drops every property but SEQUENCE and RECURRENCE-ID,
  // which filing the component in a database and linking it to a master still read (the UID
  // stays as GetUID), and the embedded components, unless one of them carries cache texts:
  // then all of them stay whole, so that writing for the cache still gives them. From then
  // on Generate writes the kept text (either way: the cache texts go where they would) and
  // CollectTZIDs gives the noted TZIDs. A calendar of tens of megabytes so holds about its
  // text instead of ten times that in objects, and each component is written while it is
  // still in the processor's caches.
  //
  // A kept component is sealed, and so are the children it keeps: every edit (properties,
  // identity, MarkChanged, SetSequence, FinishParse, adopting a child) and every read of what
  // was dropped (a typed read of another property name, the timing, SUMMARY, STATUS and the
  // other loaded members, the recurrence set) stops at a debug assertion and throws
  // CICalendarSealedError; it would otherwise answer as for a component without them, or
  // change what the kept text no longer shows. What it still answers: its kind, key, UID,
  // SEQUENCE, RECURRENCE-ID, master, cache texts, kept children, noted TZIDs and text.
  //
  // Call it after FinishParse, on a VEVENT, VTODO, VJOURNAL or VFREEBUSY (other kinds are
  // refused alike). A failure while the text is written (memory) throws with the component
  // left whole. A second call changes nothing. REQUIRES: store is non-null.
  virtual void KeepAsWrittenText(const std::shared_ptr<CICalendarWrittenTexts>& store);
  // The same into a store of the component's own.
  void KeepAsWrittenText();
  // Says, before FinishParse, that KeepAsWrittenText follows it at once: FinishParse then
  // loads nothing that only the dropped members need (the end's correction, which converts
  // the start and the end through their zones, and the recurrence set), so that reading a
  // calendar to write it back does no time-zone arithmetic.
  void MarkToBeKept() { mToBeKept = true; }
  bool IsKeptAsWrittenText() const { return mWritten != nullptr; }
  // The room this thread keeps between calls of KeepAsWrittenText for writing a component
  // before it is copied into its store: never more than a small bound, whatever the largest
  // component written was.
  static std::size_t GetKeepScratchRoom();

  // Sets the sequence and replaces the SEQUENCE property; the loaded sequence stays.
  void SetSequence(int32_t sequence);

  uint32_t GetCalendarRef() const { return mCalendarRef; }
  const std::string& GetUID() const { return mUID; }
  int32_t GetSequence() const { return mSequence; }
  int32_t GetLoadedSequence() const { return mLoadedSequence; }
  CICalendarComponent* GetParent() const { return mParent; }
  bool HasEmbeddedComponents() const { return !mEmbedded.empty(); }
  const ComponentList& GetEmbeddedComponents() const { return mEmbedded; }
  const std::string& GetRURL() const { return mCacheTexts ? mCacheTexts->mRURL : EmptyText(); }
  const std::string& GetETAG() const { return mCacheTexts ? mCacheTexts->mETAG : EmptyText(); }
  bool IsChanged() const { return mChanged; }
  const std::string& GetUIDDomain() const { return mCacheTexts ? mCacheTexts->mUIDDomain : EmptyText(); }
  // The domain part of generated UIDs. The library itself never sets it.
  void SetUIDDomain(const std::string& domain) { MakeCacheTexts().mUIDDomain = domain; }

  // The calendar side of MarkChanged: finds the calendar registered under calendarRef and,
  // when there is one, marks it dirty and files a change record for the component. The
  // calendar class installs it; with none installed MarkChanged stops after the component.
  // REQUIRES: called while no other thread uses components.
  using CalendarChangeHook = void (*)(uint32_t calendarRef, CICalendarComponent& component);
  static void SetCalendarChangeHook(CalendarChangeHook hook);
  static CalendarChangeHook GetCalendarChangeHook();

  // Mixed into every generated UID; first value 1, advanced by each generation.
  static uint32_t sUIDCounter;

 protected:
  explicit CICalendarComponent(uint32_t calendarRef);
  CICalendarComponent(const CICalendarComponent& other);

  // Appends an adopted child and makes this its parent. REQUIRES: child is non-null.
  void AdoptEmbeddedComponent(std::unique_ptr<CICalendarComponent> child);
  // For kinds that keep their children in an order of their own (VTIMEZONE sorts them).
  ComponentList& GetEmbeddedComponentsForUpdate() { return mEmbedded; }
  // Refuses a read of a member that keeping the component as text dropped.
  void RequireNotKept(const char* member) const {
    if (mWritten) RefuseSealed(std::string("a component kept as its written text has no ") + member);
  }
  // A member that FinishParse loaded, refused once keeping the component as text dropped it.
  template <typename T>
  const T& Loaded(const T& member, const char* name) const {
    RequireNotKept(name);
    return member;
  }

  uint32_t mCalendarRef = 0;
  std::string mUID;
  int32_t mSequence = 0;
  int32_t mLoadedSequence = 0;
  CICalendarComponent* mParent = nullptr;  // not owning
  ComponentList mEmbedded;
  bool mChanged = false;
  bool mToBeKept = false;

 private:
  // The cache texts and the UID domain, made when one is first set: most components have
  // none, and a calendar holds tens of thousands of components.
  struct CacheTexts {
    std::string mRURL;
    std::string mETAG;
    std::string mUIDDomain;  // not copied with the component
  };
  CacheTexts& MakeCacheTexts();
  static const std::string& EmptyText();

  // What KeepAsWrittenText keeps, at the head of the room it takes in the store: then the
  // text, then the noted TZIDs, each as its length (a size_t's bytes) and its bytes. Writing
  // a kept component so touches the component and one place in the store.
  struct WrittenText {
    std::size_t mLength;         // the whole block, begin line to end line
    std::size_t mPropertiesEnd;  // where the cache texts go: after the properties
    std::size_t mTZIDsLength;    // the noted TZIDs after the text
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  };

  std::unique_ptr<CacheTexts> mCacheTexts;
  // Points into the store and shares its ownership: the store lives as long as its last
  // component, also a clone.
  std::shared_ptr<const WrittenText> mWritten;
};

// The factory of one kind: a new, empty component carrying the calendar's reference
// number, owned by the caller.
using CICalendarComponentFactory = std::unique_ptr<CICalendarComponent> (*)(uint32_t calendarRef);

}  // namespace iCal

#endif
