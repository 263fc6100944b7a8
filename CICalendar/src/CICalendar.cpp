#include "CICalendar/CICalendar.h"

#include <istream>
#include <ostream>
#include <typeinfo>
#include <utility>

#include "CICalendar/CICalendarComponentRecur.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarVAlarm.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVFreeBusy.h"
#include "CICalendar/CICalendarVJournal.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CICalendar/CICalendarVTimezoneElement.h"
#include "CICalendar/CICalendarVToDo.h"
#include "CICalendarTextAppend.h"

namespace iCal {

namespace {

const char kBeginCalendar[] = "BEGIN:VCALENDAR";
const char kEndCalendar[] = "END:VCALENDAR";
const char kProductId[] = "-//Torvik//Torvik Calendar Backup//EN";

std::size_t gStoreLimit = CICalendar::kDefaultTimezoneStoreLimit;

// The offset behind CICalendarDateTime::GetPosixTime for a zoned date-time: the TZOFFSETTO of
// the element in force, from the store's VTIMEZONE of that TZID.
bool StoreOffsetLookup(const CICalendarDateTime& dt, int32_t& offsetSeconds) {
  // Elements compare as local times and never come back here; should some path still do,
  // it gets "unknown" instead of a recursion.
  static bool busy = false;
  if (busy) return false;
  CICalendarVTimezone* zone = CICalendar::FindStoredTimezone(dt.mTimezone.mTZID);
  if (zone == nullptr) return false;
  struct Busy {
    Busy() { busy = true; }
    ~Busy() { busy = false; }
  } guard;
  const CICalendarVTimezoneElement* element = zone->FindElement(dt);
  if (element == nullptr) return false;
  offsetSeconds = element->GetTZOffsetTo();
  return true;
}

void CalendarChanged(uint32_t calendarRef, CICalendarComponent& component) {
  if (CICalendar* calendar = CICalendar::FindCalendar(calendarRef)) {
    calendar->SetDirty(true);
    calendar->RecordChange(component);
  }
}

bool IsPlainText(const CICalendarProperty& property, const char* text) {
  const auto* value = textappend::ValueAs<CICalendarPlainTextValue>(property.GetValue());
  return value != nullptr && value->GetValue() == text;
}

}  // namespace

CICalendar::CalendarMap CICalendar::sCalendars;
uint32_t CICalendar::sNextRef = 1;
CICalendar::ComponentFactoryMap CICalendar::sComponentFactories;
CICalendar::EmbeddedFactoryMap CICalendar::sEmbeddedFactories;
CICalendar CICalendar::sTimezones{StoreTag{}};

CICalendar::CICalendar(StoreTag) : mRef(sNextRef++) {
  Register();
  AddDefaultProperties();
  CICalendarDateTime::SetTimezoneOffsetLookup(&StoreOffsetLookup);
  CICalendarComponent::SetCalendarChangeHook(&CalendarChanged);
}

CICalendar::CICalendar() : mRef(sNextRef++) {
  Register();
  AddDefaultProperties();
}

void CICalendar::Register() {
  // A number already taken (only after the counter wrapped) keeps its first calendar.
  sCalendars.emplace(mRef, this);
}

CICalendar::~CICalendar() {
  for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB, eVTimezoneDB})
    mDatabases[index].RemoveAll();
  auto found = sCalendars.find(mRef);
  if (found != sCalendars.end() && found->second == this) sCalendars.erase(found);
  if (IsTimezoneStore()) {
    // Date-times converted after the store is gone (late in process exit) use offset 0.
    CICalendarDateTime::SetTimezoneOffsetLookup(nullptr);
    CICalendarComponent::SetCalendarChangeHook(nullptr);
  }
}

CICalendar& CICalendar::GetTimezoneStore() { return sTimezones; }

CICalendar* CICalendar::FindCalendar(uint32_t ref) {
  auto found = sCalendars.find(ref);
  return found == sCalendars.end() ? nullptr : found->second;
}

CICalendarVTimezone* CICalendar::FindStoredTimezone(const std::string& tzid) {
  // Every zoned date-time converted asks here, mostly for the zone asked for last.
  // (The text is never destroyed: date-times may still be converted late in process exit.)
  static uint64_t lastChangeCount = 0;
  static std::string& lastTZID = *new std::string;
  static CICalendarVTimezone* lastZone = nullptr;
  const uint64_t changeCount = CICalendarComponentDB::GetChangeCount();
  if (lastZone != nullptr && changeCount == lastChangeCount && tzid == lastTZID) return lastZone;
  CICalendarVTimezone* zone = FindStoredTimezoneUncached(tzid);
  lastChangeCount = changeCount;
  lastTZID = tzid;
  lastZone = zone;
  return zone;
}

CICalendarVTimezone* CICalendar::FindStoredTimezoneUncached(const std::string& tzid) {
  CICalendarComponent* found = sTimezones.GetVTimezones().Find(tzid);
  // Every zone the store makes is exactly a CICalendarVTimezone; the cast is for anything else.
  if (found != nullptr && &typeid(*found) == &typeid(CICalendarVTimezone))
    return static_cast<CICalendarVTimezone*>(found);
  return dynamic_cast<CICalendarVTimezone*>(found);
}

void CICalendar::InitComponentFactories() {
  ComponentFactoryMap& components = sComponentFactories;
  if (components.empty()) {
    components[GetComponentBeginLine(eComponentVEvent)] = {&CICalendarVEvent::Create, eVEventDB};
    components[GetComponentBeginLine(eComponentVToDo)] = {&CICalendarVToDo::Create, eVToDoDB};
    components[GetComponentBeginLine(eComponentVJournal)] = {&CICalendarVJournal::Create, eVJournalDB};
    components[GetComponentBeginLine(eComponentVFreeBusy)] = {&CICalendarVFreeBusy::Create, eVFreeBusyDB};
    components[GetComponentBeginLine(eComponentVTimezone)] = {&CICalendarVTimezone::Create, eVTimezoneDB};
  }
  EmbeddedFactoryMap& embedded = sEmbeddedFactories;
  if (embedded.empty()) {
    embedded[GetComponentBeginLine(eComponentVAlarm)] = &CICalendarVAlarm::Create;
    embedded[GetComponentBeginLine(eComponentStandard)] = &CICalendarVTimezoneStandard::Create;
    embedded[GetComponentBeginLine(eComponentDaylight)] = &CICalendarVTimezoneDaylight::Create;
  }
}

const CICalendar::ComponentFactoryMap& CICalendar::GetComponentFactories() { return sComponentFactories; }

const CICalendar::EmbeddedFactoryMap& CICalendar::GetEmbeddedFactories() { return sEmbeddedFactories; }

void CICalendar::AddDefaultProperties() {
  const std::pair<const char*, const char*> defaults[] = {
      {"PRODID", kProductId}, {"VERSION", "2.0"}, {"CALSCALE", "GREGORIAN"}};
  for (const auto& entry : defaults) {
    std::unique_ptr<CICalendarValue> value = CICalendarValue::Create(eValueText);
    static_cast<CICalendarPlainTextValue&>(*value).SetValue(entry.second);
    CICalendarProperty property(entry.first, std::move(value));
    property.SetupValueParameter();
    AddProperty(property);
  }
}

bool CICalendar::ValidateProperty(const CICalendarProperty& property) {
  const std::string& name = property.GetName();
  if (name == "VERSION") return IsPlainText(property, "2.0");
  if (name == "CALSCALE") return IsPlainText(property, "GREGORIAN");
  return true;
}

bool CICalendar::Parse(std::istream& is) {
  InitComponentFactories();
  const ComponentFactoryMap& components = sComponentFactories;
  const EmbeddedFactoryMap& embedded = sEmbeddedFactories;

  enum State { eOutside, eCalendar, eComponent, eEmbedded };
  State state = eOutside;
  std::unique_ptr<CICalendarComponent> current;
  std::unique_ptr<CICalendarComponent> parent;
  CICalendarComponentDB* target = nullptr;
  bool result = false;

  std::string line;
  std::string lookAhead;
  while (!is.fail() && readContentLine(is, line, lookAhead)) {
    switch (state) {
      case eOutside:
        if (line == kBeginCalendar) {
          result = true;
          state = eCalendar;
        }
        break;

      case eCalendar: {
        auto factory = components.find(line);
        if (factory != components.end()) {
          current = factory->second.mFactory(mRef);
          target = &mDatabases[factory->second.mDBIndex];
          state = eComponent;
        } else if (line == kEndCalendar) {
          FinishParse();
          state = eOutside;
        } else {
          CICalendarProperty property;
          if (!property.Parse(line)) break;
          if (!ValidateProperty(property)) return false;
          // The calendar's own PRODID, VERSION and CALSCALE stand; the input's are only checked.
          const std::string& name = property.GetName();
          if (name != "VERSION" && name != "CALSCALE" && name != "PRODID") AddProperty(std::move(property));
        }
        break;
      }

      case eComponent:
        if (line == current->GetEndLine()) {
          current->FinishParse();
          target->AddComponent(current);  // a refused component is deleted below
          current.reset();
          target = nullptr;
          state = eCalendar;
        } else {
          auto factory = embedded.find(line);
          if (factory != embedded.end()) {
            parent = std::move(current);
            current = factory->second(mRef);
            state = eEmbedded;
          } else {
            CICalendarProperty property;
            if (property.Parse(line)) current->AddProperty(std::move(property));
          }
        }
        break;

      case eEmbedded:
        if (line == current->GetEndLine()) {
          current->FinishParse();
          parent->AddEmbeddedComponent(current);  // a refused child is deleted below
          current = std::move(parent);
          state = eComponent;
        } else {
          CICalendarProperty property;
          if (property.Parse(line)) current->AddProperty(std::move(property));
        }
        break;
    }
  }

  if (!IsTimezoneStore()) StoreTimezones(*this);
  return result;
}

void CICalendar::FinishParse() {
  GetPropertyValue("X-WR-CALNAME", mName);
  GetPropertyValue("X-WR-CALDESC", mDescription);
}

void CICalendar::Generate(std::ostream& os, bool forCache) {
  AddUsedTimezones();
  os << kBeginCalendar << "\r\n";
  GenerateProperties(os);
  for (int32_t index : {eVTimezoneDB, eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB})
    GenerateDB(os, mDatabases[index], forCache);
  os << kEndCalendar << "\r\n";
}

void CICalendar::GenerateDB(std::ostream& os, const CICalendarComponentDB& db, bool forCache) {
  for (const auto& entry : db) entry.second->Generate(os, forCache);
}

void CICalendar::GenerateComponent(std::ostream& os, CICalendarComponent& component) {
  os << kBeginCalendar << "\r\n";
  GenerateProperties(os);
  std::set<std::string> tzids;
  component.CollectTZIDs(tzids);
  for (const std::string& tzid : tzids) {
    CICalendarComponent* zone = GetVTimezones().Find(tzid);
    if (zone == nullptr) zone = FindStoredTimezone(tzid);
    if (zone != nullptr) zone->Generate(os, false);
  }
  component.Generate(os, false);
  if (dynamic_cast<CICalendarComponentRecur*>(&component) != nullptr) {
    std::vector<CICalendarComponent*> instances;
    CollectInstances(component.GetKind(), component.GetUID(), instances);
    for (CICalendarComponent* instance : instances) instance->Generate(os, false);
  }
  os << kEndCalendar << "\r\n";
}

void CICalendar::CollectInstances(CICalendarComponentKind kind, const std::string& uid,
                                  std::vector<CICalendarComponent*>& out) const {
  int32_t index = eVEventDB;
  switch (kind) {
    case eComponentVToDo: index = eVToDoDB; break;
    case eComponentVJournal: index = eVJournalDB; break;
    case eComponentVFreeBusy: index = eVFreeBusyDB; break;
    case eComponentVTimezone: index = eVTimezoneDB; break;
    default: break;
  }
  const CICalendarComponentDB& db = mDatabases[index];
  auto list = db.GetRecurrences().find(uid);
  if (list == db.GetRecurrences().end()) return;
  for (const CICalendarDateTime& rid : list->second)
    if (CICalendarComponent* instance = db.FindInstance(uid, rid)) out.push_back(instance);
}

void CICalendar::AddUsedTimezones() {
  std::set<std::string> tzids;
  for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB})
    for (const auto& entry : mDatabases[index]) entry.second->CollectTZIDs(tzids);
  CICalendarComponentDB& own = GetVTimezones();
  for (const std::string& tzid : tzids) {
    if (own.Find(tzid) != nullptr) continue;
    if (CICalendarVTimezone* stored = FindStoredTimezone(tzid)) {
      std::unique_ptr<CICalendarComponent> copy = stored->Clone();
      own.AddComponent(copy);
    }
  }
}

void CICalendar::StoreTimezones(const CICalendar& calendar) {
  if (&calendar == &sTimezones) return;
  CICalendarComponentDB& stored = sTimezones.GetVTimezones();
  for (const auto& entry : calendar.GetVTimezones()) {
    if (stored.Find(entry.first) != nullptr) continue;
    if (stored.size() >= gStoreLimit) return;
    std::unique_ptr<CICalendarComponent> copy = entry.second->Clone();
    stored.AddComponent(copy);
  }
}

void CICalendar::SetTimezoneStoreLimit(std::size_t zones) { gStoreLimit = zones; }

std::size_t CICalendar::GetTimezoneStoreLimit() { return gStoreLimit; }

void CICalendar::RecordChange(const CICalendarComponent& component) {
  const std::string& key = component.GetDBKey();
  if (mChangeRecords.count(key) != 0) return;
  mChangeRecords.emplace(key, std::unique_ptr<CICalendarComponentRecord>(new CICalendarComponentRecord(
                                  CICalendarComponentRecord::eActionChanged, component)));
}

}  // namespace iCal
