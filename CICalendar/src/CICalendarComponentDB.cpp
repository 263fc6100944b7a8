#include "CICalendar/CICalendarComponentDB.h"

#include <algorithm>
#include <iterator>

#include "CICalendar/CICalendarComponentRecur.h"

namespace iCal {

namespace {

// Advanced by every call that may add, replace or destroy a component in any database.
uint64_t gChangeCount = 0;

}  // namespace

uint64_t CICalendarComponentDB::GetChangeCount() { return gChangeCount; }

CICalendarComponentDB::~CICalendarComponentDB() { ++gChangeCount; }

bool CICalendarComponentDB::AddComponent(std::unique_ptr<CICalendarComponent>& component) {
  ++gChangeCount;
  if (!component) return false;
  std::string key = component->GetDBKey();
  if (key.empty()) return false;

  CICalendarComponent* stored = component.get();
  bool replaced = false;
  // One descent serves both the search and the insertion: with thousands of components the
  // keys compared on the way are mostly not in the processor's caches.
  auto found = mComponents.lower_bound(key);
  if (found == mComponents.end() || found->first != key) {
    mComponents.emplace_hint(found, std::move(key), std::move(component));
    ++mRevision;
  } else {
    // A stored instance without a SEQUENCE of its own carries its master's: linked now, it
    // compares as it would had it been linked when it was stored.
    if (mDeferLinks) {
      if (auto* storedRecur = dynamic_cast<CICalendarComponentRecur*>(found->second.get()))
        if (storedRecur->HasRecurrenceID()) LinkToMaster(*storedRecur);
    }
    if (component->GetSequence() <= found->second->GetSequence()) return false;
    // The displaced component goes now; instances that pointed at it as their master are
    // linked to the new one below before anything reads through them.
    found->second = std::move(component);
    ++mRevision;
    replaced = true;
  }

  // A component without UID has a key of its own and neither has nor is a master.
  auto* recur = dynamic_cast<CICalendarComponentRecur*>(stored);
  if (recur != nullptr && !recur->GetUID().empty()) {
    const std::string& uid = recur->GetUID();
    if (mDeferLinks) {
      if (recur->HasRecurrenceID()) {
        if (!replaced) mRecurrences[uid].push_back(recur->GetRecurrenceID());
        // Linked at once to the master stored now, while the instance is still in the
        // processor's caches; the link ends the same as one made later unless another master
        // displaces this one, and that master queues the UID.
        LinkToMaster(*recur);
      } else if (mRecurrences.count(uid) != 0) {
        // A master whose UID has no instances has nothing to link: an instance stored later
        // is linked as it comes.
        mPendingLinks.insert(uid);
      }
    } else if (recur->HasRecurrenceID()) {
      if (!replaced) mRecurrences[uid].push_back(recur->GetRecurrenceID());
      LinkToMaster(*recur);
    } else {
      LinkInstances(uid);
    }
  }

  stored->OnAdded();
  return true;
}

CICalendarComponentRecur* CICalendarComponentDB::FindMaster(const std::string& uid) const {
  auto master = mComponents.find(CICalendarComponentRecur::MakeMasterKey(uid));
  if (master == mComponents.end()) return nullptr;
  auto* recur = dynamic_cast<CICalendarComponentRecur*>(master->second.get());
  return recur != nullptr && recur->IsMaster() ? recur : nullptr;
}

void CICalendarComponentDB::LinkToMaster(CICalendarComponentRecur& instance) {
  CICalendarComponentRecur* master = FindMaster(instance.GetUID());
  if (master == nullptr || master == &instance || instance.GetMaster() == master) return;
  instance.SetMaster(master);
  instance.TakeMasterTiming();
}

void CICalendarComponentDB::LinkInstances(const std::string& uid) {
  // Most UIDs have no instances: their list, in the smaller map, is looked for first.
  auto list = mRecurrences.find(uid);
  if (list == mRecurrences.end()) return;
  CICalendarComponentRecur* master = FindMaster(uid);
  if (master == nullptr) return;
  for (const CICalendarDateTime& rid : list->second) {
    auto* instance = dynamic_cast<CICalendarComponentRecur*>(FindInstance(uid, rid));
    if (instance == nullptr || instance == master || instance->GetMaster() == master) continue;
    instance->SetMaster(master);
    instance->TakeMasterTiming();
  }
}

void CICalendarComponentDB::DeferLinks() { mDeferLinks = true; }

void CICalendarComponentDB::LinkDeferred() {
  mDeferLinks = false;
  std::set<std::string> pending;
  pending.swap(mPendingLinks);
  for (const std::string& uid : pending) LinkInstances(uid);
}

void CICalendarComponentDB::RemoveAll() {
  RemoveAll([](CICalendarComponent&) {});
}

void CICalendarComponentDB::RemoveAll(const std::function<void(CICalendarComponent&)>& use) {
  try {
    while (!mComponents.empty()) {
      const auto first = mComponents.begin();
      use(*first->second);
      // Counted for each component, after `use`: whatever `use` found (a zone looked up to
      // write a date-time) was found under a count that this removal ends.
      ++gChangeCount;
      ++mRevision;
      first->second->OnRemoved();
      mComponents.erase(first);
    }
  } catch (...) {
    ForgetRemovedInstances();
    throw;
  }
  mRecurrences.clear();
}

void CICalendarComponentDB::ForgetRemovedInstances() {
  for (auto list = mRecurrences.begin(); list != mRecurrences.end();) {
    std::vector<CICalendarDateTime>& rids = list->second;
    const std::string& uid = list->first;
    rids.erase(std::remove_if(rids.begin(), rids.end(),
                              [this, &uid](const CICalendarDateTime& rid) { return FindInstance(uid, rid) == nullptr; }),
               rids.end());
    list = rids.empty() ? mRecurrences.erase(list) : std::next(list);
  }
}

void CICalendarComponentDB::RemoveFirst() {
  ++gChangeCount;
  ++mRevision;
  const auto first = mComponents.begin();
  if (const auto* recur = dynamic_cast<const CICalendarComponentRecur*>(first->second.get());
      recur != nullptr && recur->HasRecurrenceID() && first->first == recur->GetDBKey()) {
    const auto list = mRecurrences.find(recur->GetUID());
    if (list != mRecurrences.end()) {
      std::vector<CICalendarDateTime>& rids = list->second;
      for (auto rid = rids.begin(); rid != rids.end(); ++rid) {
        if (CICalendarComponentRecur::MakeInstanceKey(recur->GetUID(), rid->GetText()) == first->first) {
          rids.erase(rid);
          break;
        }
      }
      if (rids.empty()) mRecurrences.erase(list);
    }
  }
  first->second->OnRemoved();
  mComponents.erase(first);
}

CICalendarComponent* CICalendarComponentDB::FindInstance(const std::string& uid,
                                                         const CICalendarDateTime& rid) const {
  return Find(CICalendarComponentRecur::MakeInstanceKey(uid, rid.GetText()));
}

CICalendarComponent* CICalendarComponentDB::Find(const std::string& key) const {
  auto found = mComponents.find(key);
  return found == mComponents.end() ? nullptr : found->second.get();
}

}  // namespace iCal
