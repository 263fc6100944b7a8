#include "CICalendar/CICalendarComponentDB.h"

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
  const std::string key = component->GetDBKey();
  if (key.empty()) return false;

  CICalendarComponent* stored = component.get();
  bool replaced = false;
  auto found = mComponents.find(key);
  if (found == mComponents.end()) {
    mComponents.emplace(key, std::move(component));
  } else {
    if (component->GetSequence() <= found->second->GetSequence()) return false;
    // The displaced component goes now; instances that pointed at it as their master are
    // linked to the new one below before anything reads through them.
    found->second = std::move(component);
    replaced = true;
  }

  if (auto* recur = dynamic_cast<CICalendarComponentRecur*>(stored)) {
    const std::string& uid = recur->GetUID();
    if (recur->HasRecurrenceID()) {
      if (!replaced) mRecurrences[uid].push_back(recur->GetRecurrenceID());
      auto master = mComponents.find(CICalendarComponentRecur::MakeMasterKey(uid));
      if (master != mComponents.end()) {
        auto* masterRecur = dynamic_cast<CICalendarComponentRecur*>(master->second.get());
        if (masterRecur != nullptr && masterRecur != recur && masterRecur->IsMaster()) {
          recur->SetMaster(masterRecur);
          recur->TakeMasterTiming();
        }
      }
    } else {
      auto list = mRecurrences.find(uid);
      if (list != mRecurrences.end()) {
        for (const CICalendarDateTime& rid : list->second) {
          auto* instance = dynamic_cast<CICalendarComponentRecur*>(FindInstance(uid, rid));
          if (instance == nullptr || instance == recur) continue;
          instance->SetMaster(recur);
          instance->TakeMasterTiming();
        }
      }
    }
  }

  stored->OnAdded();
  return true;
}

void CICalendarComponentDB::RemoveAll() {
  ++gChangeCount;
  for (auto& entry : mComponents) {
    entry.second->OnRemoved();
    entry.second.reset();
  }
  mComponents.clear();
  mRecurrences.clear();
}

void CICalendarComponentDB::RemoveFirst() {
  ++gChangeCount;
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
