// The top-level components of one kind in a calendar, each filed under its database key (the
// UID, the recurring keys "u:"/"r:" or a VTIMEZONE's TZID) in byte order of the keys. Two
// components that claim one key are decided by their SEQUENCE; every overriding instance of
// a recurring component is linked to its master, whichever of the two arrives first.
//
// Owns every component it holds. Not copyable. Not synchronised: one thread at a time.
#ifndef CICALENDAR_CICALENDARCOMPONENTDB_H
#define CICALENDAR_CICALENDARCOMPONENTDB_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CICalendar/CICalendarComponent.h"
#include "CICalendar/CICalendarDateTime.h"

namespace iCal {

class CICalendarComponentRecur;

class CICalendarComponentDB {
 public:
  using ComponentMap = std::map<std::string, std::unique_ptr<CICalendarComponent>>;
  using const_iterator = ComponentMap::const_iterator;
  // For every UID with a stored overriding instance, the RECURRENCE-IDs of its instances in
  // the order in which they were stored, each once. Instances without UID are in no list:
  // nothing ties them to a master.
  using RecurrenceMap = std::map<std::string, std::vector<CICalendarDateTime>>;

  CICalendarComponentDB() = default;
  // Destroys what is still held (without OnRemoved; RemoveAll first for that).
  virtual ~CICalendarComponentDB();
  CICalendarComponentDB(const CICalendarComponentDB&) = delete;
  CICalendarComponentDB& operator=(const CICalendarComponentDB&) = delete;

  // Files the component under its GetDBKey. True: stored, moved out of `component`; false
  // (empty key, or a stored component of that key with an equal or higher SEQUENCE):
  // `component` is left with the caller, unchanged. A stored component that a higher
  // SEQUENCE displaces is destroyed. REQUIRES: component is non-null.
  bool AddComponent(std::unique_ptr<CICalendarComponent>& component);
  // OnRemoved and destruction of every component, in key order; the database is then empty.
  void RemoveAll();
  // The same, handing each component to `use` just before its OnRemoved and destruction: a
  // writer that has no further use for what it wrote destroys each component while it is
  // still in the processor's caches. The RECURRENCE-ID lists are cleared once at the end, so
  // the whole is linear in the number of components whatever their UIDs and order. Each
  // removal advances the change count after `use`, as RemoveFirst does, so that nothing `use`
  // found (a zone looked up to write a date-time) is answered after its removal. When
  // `use` throws, the component it was given and those after it stay stored (the lists then
  // keep exactly their RECURRENCE-IDs) and the exception goes on to the caller.
  void RemoveAll(const std::function<void(CICalendarComponent&)>& use);
  // The same for the first component in key order alone (an overriding instance also leaves
  // the RECURRENCE-IDs of its UID, which costs a walk of that UID's list: RemoveAll(use) is
  // for emptying a database one component after the other).
  // REQUIRES: the database is not empty.
  void RemoveFirst();
  // The component filed under the instance key of uid and the text of rid, or null.
  CICalendarComponent* FindInstance(const std::string& uid, const CICalendarDateTime& rid) const;
  // The component filed under key, or null.
  CICalendarComponent* Find(const std::string& key) const;

  // From DeferLinks until LinkDeferred, a master stored does not link the instances stored
  // before it (an instance stored is linked to the master stored at that moment, if any);
  // LinkDeferred then links every instance of a UID whose master came meanwhile to its final
  // master, once. A reader that stores many instances and masters of one UID (rising
  // SEQUENCEs) so does work in proportion to what it stores, not instances times masters; the
  // links end as immediate linking leaves them. Nothing may read the stored components
  // through their masters in between.
  void DeferLinks();
  void LinkDeferred();

  const_iterator begin() const { return mComponents.begin(); }
  const_iterator end() const { return mComponents.end(); }
  const_iterator find(const std::string& key) const { return mComponents.find(key); }
  bool empty() const { return mComponents.empty(); }
  std::size_t size() const { return mComponents.size(); }
  const ComponentMap& GetComponents() const { return mComponents; }

  // A number that changes whenever a component may have been added to, replaced in or removed
  // from any database of the process; while it stands, a component found earlier is still
  // filed where it was found. Process-wide and unsynchronised like the rest of the library.
  static uint64_t GetChangeCount();
  const RecurrenceMap& GetRecurrences() const { return mRecurrences; }
  // A number that changes whenever this database gains, loses or replaces a component.
  uint64_t GetRevision() const { return mRevision; }

 private:
  // The master stored for uid, or null.
  CICalendarComponentRecur* FindMaster(const std::string& uid) const;
  // Links the instance to the master stored for its UID, unless it is linked to it already.
  void LinkToMaster(CICalendarComponentRecur& instance);
  // Links every stored instance of uid to the master stored for it.
  void LinkInstances(const std::string& uid);
  // Drops from the RECURRENCE-ID lists those whose instance is no longer stored.
  void ForgetRemovedInstances();

  ComponentMap mComponents;
  RecurrenceMap mRecurrences;
  uint64_t mRevision = 0;
  bool mDeferLinks = false;
  std::set<std::string> mPendingLinks;  // UIDs stored while links were deferred
};

}  // namespace iCal

#endif
