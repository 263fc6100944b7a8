#include "CICalendar/CICalendar.h"

#include <deque>
#include <istream>
#include <iterator>
#include <ostream>
#include <set>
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
#include "CICalendarLineAsRead.h"
#include "CICalendarTextAppend.h"
#include "CICalendarUnknownBlock.h"

namespace iCal {

namespace {

const char kBeginCalendar[] = "BEGIN:VCALENDAR";
const char kEndCalendar[] = "END:VCALENDAR";
const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kProductId[] = "-//Torvik//Torvik Calendar Backup//EN";

std::size_t gStoreLimit = CICalendar::kDefaultTimezoneStoreLimit;
std::size_t gStoreByteLimit = CICalendar::kDefaultTimezoneStoreByteLimit;
std::size_t gStoreBytes = 0;  // text size of the zones in the store
std::size_t gStoreMemoryLimit = CICalendar::kDefaultTimezoneStoreMemoryLimit;
std::size_t gStoreMemory = 0;  // heap of the zones in the store, as ZoneHeapMeasure counts it

// The innermost ZoneScope, or null, and the serial number of the next one.
CICalendar::ZoneScope* gScope = nullptr;
uint64_t gNextScopeSerial = 0;

// What a zone holds on the heap, rounded up from what zones made mostly of one thing hold
// (bare elements, one-line properties, RDATE lists, rules): a component (its object and
// tables) without its properties, a property (its object, parameters and value) besides its
// text, a rule besides that (its BYxxx lists and caches), and each byte of text as the values
// read from it (an RDATE list holds about twelve bytes for each byte of its text).
constexpr std::size_t kHeapPerZoneComponent = 1024;
constexpr std::size_t kHeapPerZoneProperty = 256;
constexpr std::size_t kHeapPerZoneRule = 1024;
constexpr std::size_t kHeapPerZoneTextByte = 16;

// The offset behind CICalendarDateTime::GetPosixTime for a zoned date-time: the TZOFFSETTO of
// the element in force, from the VTIMEZONE of that TZID of the calendar in scope, else the
// store's.
bool StoreOffsetLookup(const CICalendarDateTime& dt, int32_t& offsetSeconds) {
  // Elements compare as local times and never come back here; should some path still do,
  // it gets "unknown" instead of a recursion.
  static bool busy = false;
  if (busy) return false;
  CICalendarVTimezone* zone = CICalendar::FindTimezoneInScope(dt.mTimezone.mTZID);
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

// Parses the line into `property`; false for a line that is not held (unreadable, or a
// stray BEGIN or END). A line named BEGIN or END that opens or closes nothing here (a known
// component out of place, a misspelt end) is dropped rather than held: written back among
// the sorted properties it would open or close a block that every other reader then
// mis-nests. Other readers match these names in any case, so this does too.
bool ParseHeldProperty(const std::string& line, CICalendarProperty& property) {
  return property.Parse(line) && !unknown::IsBeginOrEndName(property.GetName());
}

// What defines a zone: the TZID of the VTIMEZONE and, in each of its elements, the onsets,
// offsets and names. The store keeps nothing else of the calendar a zone came from (its
// X- lines, comments, parameters, cache texts), because the store serves every later
// calendar of the process, also other users' backups.
bool DefinesZone(const std::string& name, bool element) {
  if (!element) return name == "TZID";
  return name == "DTSTART" || name == "TZOFFSETFROM" || name == "TZOFFSETTO" || name == "TZNAME" ||
         name == "RRULE" || name == "RDATE";
}

void KeepZoneDefinition(CICalendarComponent& component, bool element) {
  CICalendarComponentBase::PropertyMap& properties = component.GetProperties();
  for (auto it = properties.begin(); it != properties.end();) {
    if (!DefinesZone(it->first, element)) {
      it = properties.erase(it);
      continue;
    }
    // VALUE says how the text reads; no other parameter defines anything.
    std::set<std::string> names;
    for (const auto& attribute : it->second.GetAttributes())
      if (attribute.first != "VALUE") names.insert(attribute.first);
    for (const std::string& name : names) it->second.RemoveAttributes(name);
    ++it;
  }
  component.RemoveUnknownComponents();
  for (const auto& child : component.GetEmbeddedComponents()) KeepZoneDefinition(*child, true);
}

// Defers the linking of instances to masters in a calendar's recurring databases while it
// lives, and links them when finished, or when an exception ends its life: no database may
// stay deferred.
class DeferredLinks {
 public:
  explicit DeferredLinks(CICalendar& calendar) : mCalendar(calendar) {
    for (int32_t index : kRecurring) mCalendar.GetDB(index).DeferLinks();
  }
  DeferredLinks(const DeferredLinks&) = delete;
  DeferredLinks& operator=(const DeferredLinks&) = delete;
  ~DeferredLinks() {
    while (mLinked < std::size(kRecurring)) {
      try {
        mCalendar.GetDB(kRecurring[mLinked++]).LinkDeferred();
      } catch (...) {
        // Already leaving by an exception; the rest is still linked.
      }
    }
  }
  void Finish() {
    while (mLinked < std::size(kRecurring)) mCalendar.GetDB(kRecurring[mLinked++]).LinkDeferred();
  }

 private:
  static constexpr int32_t kRecurring[] = {CICalendar::eVEventDB, CICalendar::eVToDoDB, CICalendar::eVJournalDB};
  CICalendar& mCalendar;
  std::size_t mLinked = 0;  // databases of kRecurring whose links are done
};

CICalendarVTimezone* AsVTimezone(CICalendarComponent* found) {
  // Every zone the library makes is exactly a CICalendarVTimezone; the cast is for anything else.
  if (found != nullptr && &typeid(*found) == &typeid(CICalendarVTimezone))
    return static_cast<CICalendarVTimezone*>(found);
  return dynamic_cast<CICalendarVTimezone*>(found);
}

// `line` as a reader that unfolds reads it back from the folded text Generate writes for it:
// without the closing "\r\n" and without every "\r\n " in it, also one the line held itself.
void ReadBackUnfolded(std::string& line) {
  std::string folded;
  appendFoldedContentLine(folded, line);
  folded.resize(folded.size() - 2);
  line.clear();
  for (std::size_t from = 0; from < folded.size(); ++from) {
    if (folded.compare(from, 3, "\r\n ") == 0) {
      from += 2;
      continue;
    }
    line += folded[from];
  }
}

// Whether the line written for `property` is read by other readers as they read `line`, the
// line it was read from. `written` is scratch, kept from line to line.
bool WrittenAsItStands(const std::string& line, const CICalendarProperty& property, std::string& written) {
  // Writing sets up the VALUE parameter first. Most properties have it as it would be set up
  // and are written as they stand; the others from a copy, as the property is the caller's as read.
  if (property.ValueParameterAgrees()) {
    property.BuildLine(written);
  } else {
    CICalendarProperty copy(property);
    copy.SetupValueParameter();
    copy.BuildLine(written);
  }
  // Unfolding takes out exactly the folds Generate puts in unless the line has a "\r\n " of
  // its own, which needs a line feed in it.
  if (written.find('\n') != std::string::npos) ReadBackUnfolded(written);
  const bool alike = line == written || asread::ReadAlike(line, written);
  textappend::ReleaseLargeScratch(written);
  return alike;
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
  // The text is the one step that can fail: the remembered zone goes first, so that a failed
  // copy cannot leave an old zone filed under a new count.
  lastZone = nullptr;
  lastTZID = tzid;
  lastChangeCount = changeCount;
  lastZone = zone;
  return zone;
}

CICalendarVTimezone* CICalendar::FindStoredTimezoneUncached(const std::string& tzid) {
  return AsVTimezone(sTimezones.GetVTimezones().Find(tzid));
}

CICalendar::ZoneScope::ZoneScope(const CICalendar& calendar)
    : mCalendar(calendar), mOuter(gScope), mSerial(++gNextScopeSerial) {
  gScope = this;
}

CICalendar::ZoneScope::~ZoneScope() { gScope = mOuter; }

CICalendarVTimezone* CICalendar::FindTimezoneInScope(const std::string& tzid) {
  ZoneScope* scope = gScope;
  if (scope == nullptr || &scope->mCalendar == &sTimezones) return FindStoredTimezone(tzid);
  // As in FindStoredTimezone: mostly the zone asked for last, in the same scope, while no
  // database has changed (filing and removing change the count, destroying a calendar too).
  static uint64_t lastScope = 0;
  static uint64_t lastChangeCount = 0;
  static std::string& lastTZID = *new std::string;
  static CICalendarVTimezone* lastOwn = nullptr;
  const uint64_t changeCount = CICalendarComponentDB::GetChangeCount();
  CICalendarVTimezone* own = nullptr;
  if (lastScope == scope->mSerial && changeCount == lastChangeCount && tzid == lastTZID) {
    own = lastOwn;
  } else {
    own = AsVTimezone(scope->mCalendar.GetVTimezones().Find(tzid));
    if (own == nullptr) scope->mAnsweredElsewhere.insert(tzid);
    // The copy of the text can fail: what is remembered is cleared first.
    lastScope = 0;
    lastTZID = tzid;
    lastChangeCount = changeCount;
    lastOwn = own;
    lastScope = scope->mSerial;
  }
  return own != nullptr ? own : FindStoredTimezone(tzid);
}

void CICalendar::ReadTimingAgainForLateZones(const std::set<std::string>& answeredElsewhere) {
  std::set<std::string> late;
  for (const std::string& tzid : answeredElsewhere)
    if (GetVTimezones().Find(tzid) != nullptr) late.insert(tzid);
  if (late.empty()) return;
  auto usesLateZone = [&late](const CICalendarComponent& component) {
    std::set<std::string> tzids;
    component.CollectTZIDs(tzids);
    for (const std::string& tzid : tzids)
      if (late.count(tzid) != 0) return true;
    return false;
  };
  // Masters (and components without one) first: a linked instance takes its length from its
  // master's timing.
  std::set<const CICalendarComponent*> readAgain;
  for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB}) {
    for (const auto& entry : mDatabases[index]) {
      CICalendarComponent& component = *entry.second;
      if (component.IsKeptAsWrittenText() || !usesLateZone(component)) continue;
      auto* recur = dynamic_cast<CICalendarComponentRecur*>(&component);
      if (recur != nullptr && recur->GetMaster() != nullptr && recur->GetMaster() != recur) continue;
      if (recur != nullptr) {
        recur->ReadAgain();
      } else {
        component.FinishParse();
      }
      readAgain.insert(&component);
    }
  }
  for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB}) {
    for (const auto& entry : mDatabases[index]) {
      auto* instance = dynamic_cast<CICalendarComponentRecur*>(entry.second.get());
      if (instance == nullptr || instance->IsKeptAsWrittenText()) continue;
      CICalendarComponentRecur* master = instance->GetMaster();
      if (master == nullptr || master == instance) continue;
      if (readAgain.count(master) != 0 || usesLateZone(*instance)) instance->TakeMasterTiming();
    }
  }
}

void CICalendar::InitComponentFactories() {
  // Each table is built aside and moved in whole (a move cannot fail): a first parse that runs
  // out of memory half-way leaves it empty, to be built again by the next parse, instead of a
  // table that lacks kinds for the rest of the process.
  if (sComponentFactories.empty()) {
    ComponentFactoryMap components;
    components[GetComponentBeginLine(eComponentVEvent)] = {&CICalendarVEvent::Create, eVEventDB};
    components[GetComponentBeginLine(eComponentVToDo)] = {&CICalendarVToDo::Create, eVToDoDB};
    components[GetComponentBeginLine(eComponentVJournal)] = {&CICalendarVJournal::Create, eVJournalDB};
    components[GetComponentBeginLine(eComponentVFreeBusy)] = {&CICalendarVFreeBusy::Create, eVFreeBusyDB};
    components[GetComponentBeginLine(eComponentVTimezone)] = {&CICalendarVTimezone::Create, eVTimezoneDB};
    sComponentFactories = std::move(components);
  }
  if (sEmbeddedFactories.empty()) {
    EmbeddedFactoryMap embedded;
    embedded[GetComponentBeginLine(eComponentVAlarm)] = &CICalendarVAlarm::Create;
    embedded[GetComponentBeginLine(eComponentStandard)] = &CICalendarVTimezoneStandard::Create;
    embedded[GetComponentBeginLine(eComponentDaylight)] = &CICalendarVTimezoneDaylight::Create;
    sEmbeddedFactories = std::move(embedded);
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

bool CICalendar::Parse(std::istream& is, bool* readWhole) {
  InitComponentFactories();
  const ComponentFactoryMap& components = sComponentFactories;
  const EmbeddedFactoryMap& embedded = sEmbeddedFactories;

  enum State { eOutside, eCalendar, eComponent, eEmbedded };
  State state = eOutside;
  std::unique_ptr<CICalendarComponent> current;
  std::unique_ptr<CICalendarComponent> parent;
  CICalendarComponentDB* target = nullptr;
  int32_t targetIndex = eVEventDB;
  bool result = false;
  // Whether the calendar's end line came, and whether the text is read whole so far: nothing
  // but blank lines after that end, every component ended before it, every line holding a
  // NUL byte held as a property.
  bool ended = false;
  bool whole = true;
  if (readWhole) *readWhole = false;

  // The times read are converted against this calendar's own zones from the moment each is
  // filed, not against what the store holds under their TZIDs.
  const ZoneScope ownZones(*this);
  // Zone lookups made while this text is read (and its instances linked) expand onsets only
  // in proportion to it.
  CICalendarVTimezone::ReadingBudget zoneWork;
  // Instances read before their master are linked to it once the read ends, so that many
  // masters of one UID do not each re-link every instance read so far.
  DeferredLinks deferredLinks(*this);

  std::string line;
  std::string lookAhead;
  // Begin and end lines are matched in this form (any case, blanks after them).
  std::string matchedScratch;
  // A component of an unknown kind, while it is read: held as text by the calendar or by
  // the component it is in, so that none of its properties is taken for theirs.
  unknown::UnknownBlock unknownBlock;
  // Lines to read again before the next one of the stream: those of an unknown block whose
  // own end line never came.
  std::deque<std::string> pending;
  const std::string endCalendar(kEndCalendar);
  bool firstLine = true;
  // A continuation line that starts with a vertical tab, a form feed or a carriage return:
  // other readers take it for a line of its own.
  bool foldedOtherwise = false;
  // Whether each held line is written so that other readers read it as it stands: only asked
  // by a caller who wants to know whether the text was read whole, and only until one is not.
  const bool checkLines = readWhole != nullptr;
  std::string writtenScratch;
  const auto checkHeldLine = [&](const CICalendarProperty& property) {
    if (checkLines && whole && !WrittenAsItStands(line, property, writtenScratch)) whole = false;
  };
  for (;;) {
    if (!pending.empty()) {
      line = std::move(pending.front());
      pending.pop_front();
    } else if (is.fail() || !readContentLine(is, line, lookAhead, foldedOtherwise)) {
      if (!unknownBlock.IsOpen()) break;
      unknownBlock.TakeUnread(pending);
      continue;
    } else if (firstLine) {
      firstLine = false;
      if (line.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0) line.erase(0, sizeof kByteOrderMark - 1);
    }
    if (foldedOtherwise) {
      whole = false;
      foldedOtherwise = false;
    }
    // Lines read again are charged again: the work is done again.
    zoneWork.AddText(line.size() + 2);
    const std::string& matched = unknown::MatchedLine(line, matchedScratch);
    const bool holdsNul = line.find('\0') != std::string::npos;
    // Read without its white space, it is held otherwise than other readers read it.
    if (state != eOutside && unknown::StartsWithWhiteSpace(line)) whole = false;
    bool held = false;
    if (unknownBlock.IsOpen()) {
      if (holdsNul) whole = false;
      if (unknownBlock.Take(line, matched, state == eCalendar ? endCalendar : current->GetEndLine())) continue;
      pending.push_front(std::move(line));
      unknownBlock.TakeUnread(pending);
      continue;
    }
    switch (state) {
      case eOutside:
        // Text before the calendar, or after its end, is not part of what is read.
        if (!unknown::IsBlank(line) && (ended || matched != kBeginCalendar)) whole = false;
        if (matched == kBeginCalendar) {
          result = true;
          state = eCalendar;
        }
        break;

      case eCalendar: {
        auto factory = components.find(matched);
        if (factory != components.end()) {
          current = factory->second.mFactory(mRef);
          targetIndex = factory->second.mDBIndex;
          target = &mDatabases[targetIndex];
          state = eComponent;
        } else if (matched == kEndCalendar) {
          FinishParse();
          state = eOutside;
          ended = true;
        } else if (!unknownBlock.Open(matched, *this)) {
          CICalendarProperty property;
          if (!ParseHeldProperty(line, property)) {
            if (!unknown::IsBlank(line)) whole = false;
            break;
          }
          if (!ValidateProperty(property)) {
            deferredLinks.Finish();
            return false;
          }
          // The calendar's own PRODID, VERSION and CALSCALE stand; the input's are only checked.
          const std::string& name = property.GetName();
          if (name != "VERSION" && name != "CALSCALE" && name != "PRODID") {
            checkHeldLine(property);
            AddProperty(std::move(property));
          }
          held = true;
        }
        break;
      }

      case eComponent:
        if (matched == current->GetEndLine()) {
          // Kept before it is filed: filing reads its key and SEQUENCE, which keeping leaves,
          // and linking a kept instance reloads only its SEQUENCE (not the DTSTART, DTEND and
          // DURATION that TakeMasterTiming reads of a component read normally), so an instance
          // linked on filing ends as one linked after it was kept.
          const bool keep = mKeepComponentsAsText && targetIndex != eVTimezoneDB;
          if (keep) current->MarkToBeKept();
          current->FinishParse();
          CICalendarComponent* filed = current.get();
          const uint64_t revisionBefore = target->GetRevision();
          if (keep) {
            if (!mWrittenTexts) mWrittenTexts = std::make_shared<CICalendarWrittenTexts>();
            filed->KeepAsWrittenText(mWrittenTexts);
          }
          // A refused component is deleted below. One that is refused, or that displaces
          // another (of its key), leaves the database with one component fewer than were read.
          const std::size_t filedBefore = target->size();
          if (target->AddComponent(current) && keep) NoteKeptComponent(targetIndex, revisionBefore, *filed);
          if (target->size() != filedBefore + 1) whole = false;
          current.reset();
          target = nullptr;
          state = eCalendar;
        } else {
          // Another component's begin line: this one's end line is missing.
          if (components.count(matched) != 0) whole = false;
          auto factory = embedded.find(matched);
          if (factory != embedded.end()) {
            parent = std::move(current);
            current = factory->second(mRef);
            state = eEmbedded;
          } else if (!unknownBlock.Open(matched, *current)) {
            CICalendarProperty property;
            held = ParseHeldProperty(line, property);
            if (held) {
              checkHeldLine(property);
              current->AddProperty(std::move(property));
            } else if (!unknown::IsBlank(line)) {
              whole = false;
            }
          }
        }
        break;

      case eEmbedded:
        if (matched == current->GetEndLine()) {
          current->FinishParse();
          const std::size_t adoptedBefore = parent->GetEmbeddedComponents().size();
          parent->AddEmbeddedComponent(current);  // a refused child is deleted below
          if (parent->GetEmbeddedComponents().size() != adoptedBefore + 1) whole = false;
          current = std::move(parent);
          state = eComponent;
        } else {
          if (components.count(matched) != 0 || embedded.count(matched) != 0) whole = false;
          if (!unknownBlock.Open(matched, *current)) {
            CICalendarProperty property;
            held = ParseHeldProperty(line, property);
            if (held) {
              checkHeldLine(property);
              current->AddProperty(std::move(property));
            } else if (!unknown::IsBlank(line)) {
              whole = false;
            }
          }
        }
        break;
    }
    if (holdsNul && !held) whole = false;
  }
  if (unknownBlock.HeldOtherwise()) whole = false;

  deferredLinks.Finish();
  ReadTimingAgainForLateZones(ownZones.GetAnsweredElsewhere());
  if (!IsTimezoneStore()) StoreTimezones(*this);
  if (readWhole) *readWhole = result && ended && whole && state == eOutside;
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

void CICalendar::NoteKeptComponent(int32_t index, uint64_t revisionBefore,
                                   const CICalendarComponent& component) {
  const CICalendarComponentDB& db = mDatabases[index];
  if (revisionBefore != mKeptRevision[index] || db.size() != ++mKeptCount[index]) mKeptTZIDsStand = false;
  mKeptRevision[index] = db.GetRevision();
  if (mKeptTZIDsStand) component.CollectTZIDs(mKeptTZIDs);
}

bool CICalendar::KeptTZIDsStandForTheDatabases() const {
  if (!mKeptTZIDsStand) return false;
  for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB})
    if (mDatabases[index].GetRevision() != mKeptRevision[index]) return false;
  return true;
}

void CICalendar::AddUsedTimezones() {
  std::set<std::string> tzids;
  if (KeptTZIDsStandForTheDatabases()) {
    tzids = mKeptTZIDs;
  } else {
    for (int32_t index : {eVEventDB, eVToDoDB, eVJournalDB, eVFreeBusyDB})
      for (const auto& entry : mDatabases[index]) entry.second->CollectTZIDs(tzids);
  }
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
    copy->ResetIdentity();
    KeepZoneDefinition(*copy, false);
    // A write that fails throws, as every step before the zone is added: a zone goes to the
    // store whole or not at all, and a failed write is not taken for a zone too large to keep.
    CICalendarTextStream text;
    copy->Generate(text, false);
    const std::size_t bytes = text.Text().size();
    const std::size_t memory = ZoneHeapMeasure(*copy, bytes);
    // A zone that would pass a bound is not stored; a smaller one after it still may be.
    if (bytes > gStoreByteLimit || gStoreBytes > gStoreByteLimit - bytes) continue;
    if (memory > gStoreMemoryLimit || gStoreMemory > gStoreMemoryLimit - memory) continue;
    if (stored.AddComponent(copy)) {
      gStoreBytes += bytes;
      gStoreMemory += memory;
    }
  }
}

void CICalendar::SetTimezoneStoreLimit(std::size_t zones) { gStoreLimit = zones; }

void CICalendar::SetTimezoneStoreByteLimit(std::size_t bytes) { gStoreByteLimit = bytes; }

std::size_t CICalendar::GetTimezoneStoreByteLimit() { return gStoreByteLimit; }

std::size_t CICalendar::GetTimezoneStoreBytes() { return gStoreBytes; }

std::size_t CICalendar::GetTimezoneStoreLimit() { return gStoreLimit; }

void CICalendar::SetTimezoneStoreMemoryLimit(std::size_t bytes) { gStoreMemoryLimit = bytes; }

std::size_t CICalendar::GetTimezoneStoreMemoryLimit() { return gStoreMemoryLimit; }

std::size_t CICalendar::GetTimezoneStoreMemory() { return gStoreMemory; }

std::size_t CICalendar::ZoneHeapMeasure(const CICalendarComponent& zone, std::size_t textBytes) {
  std::size_t components = 1;
  std::size_t properties = zone.GetProperties().size();
  std::size_t rules = 0;
  for (const auto& element : zone.GetEmbeddedComponents()) {
    ++components;
    const PropertyMap& held = element->GetProperties();
    properties += held.size();
    rules += held.count("RRULE");
  }
  return textBytes * kHeapPerZoneTextByte + components * kHeapPerZoneComponent +
         properties * kHeapPerZoneProperty + rules * kHeapPerZoneRule;
}

void CICalendar::RecordChange(const CICalendarComponent& component) {
  const std::string& key = component.GetDBKey();
  if (mChangeRecords.count(key) != 0) return;
  mChangeRecords.emplace(key, std::unique_ptr<CICalendarComponentRecord>(new CICalendarComponentRecord(
                                  CICalendarComponentRecord::eActionChanged, component)));
}

}  // namespace iCal
