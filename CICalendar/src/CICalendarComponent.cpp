#include "CICalendar/CICalendarComponent.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <new>
#include <ostream>
#include <utility>

#include <boost/format.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarTextSink.h"
#include "CICalendar/CICalendarWrittenTexts.h"
#include "CICalendar/clx/md5.h"
#include "CICalendarTextAppend.h"

namespace iCal {

namespace {

const char kPrivateRURL[] = "X-VEZIDIZE-PRIVATE-RURL";
const char kPrivateETAG[] = "X-VEZIDIZE-PRIVATE-ETAG";
// Seed of generated UIDs when the component has no UID domain.
const char kDefaultUIDSeed[] = "orlimand";

CICalendarComponent::CalendarChangeHook gCalendarChangeHook = nullptr;

// The elapsed part of a generated UID counts wall milliseconds since the process started
// (std::clock would count CPU time here, which barely moves in an idle service).
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

std::string GenerateUID(const std::string& domain) {
  const std::string& seed = domain.empty() ? std::string(kDefaultUIDSeed) : domain;
  const unsigned long elapsedMs = static_cast<unsigned long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart)
          .count());
  const unsigned long nowSeconds = static_cast<unsigned long>(std::time(nullptr));
  const unsigned long counter = CICalendarComponent::sUIDCounter++;
  const std::string counterText =
      (boost::format("%lu.%lu.%lu") % elapsedMs % nowSeconds % counter).str();
  clx::md5 digest;
  digest.update(counterText + seed);
  digest.finish();
  // The string generator reads the 32 digits as a UUID; its text form brings the 8-4-4-4-12
  // grouping.
  const boost::uuids::uuid id = boost::uuids::string_generator()(digest.hexdigest());
  return boost::uuids::to_string(id) + "@" + domain;
}

// Whether writing the component for a client's cache adds anything to writing it without.
bool HoldsCacheTexts(const CICalendarComponent& component) {
  if (!component.GetRURL().empty() || !component.GetETAG().empty()) return true;
  for (const auto& child : component.GetEmbeddedComponents())
    if (HoldsCacheTexts(*child)) return true;
  return false;
}

// Whether a component kept as its written text still needs the property to be filed in a
// database and linked to its master: the SEQUENCE decides between claims of one key (an
// instance without one of its own carries its master's) and the RECURRENCE-ID made the key.
// The UID is not: the component keeps it as its member.
bool IsNeededForFiling(const std::string& name) {
  return name == "SEQUENCE" || name == "RECURRENCE-ID";
}

bool AnswersForEveryName(const std::string&) { return true; }

// Children that a kept component holds whole are part of its text: none of them may change.
void SealWhole(CICalendarComponent& component) {
  component.SealProperties(AnswersForEveryName);
  for (const auto& child : component.GetEmbeddedComponents()) SealWhole(*child);
}

// The text and the stream that KeepAsWrittenText writes a component through before it copies
// the text into the store, one of each per thread: a stream made per component would copy a
// locale each time. A failed write throws (the stream does not just mark itself bad), and no
// state outlives a call: each use starts and ends with a good stream and an empty text, whose
// room is given back when a large component made it grow beyond the bound for such texts.
class KeepScratch {
 public:
  static KeepScratch& ForThisThread() {
    thread_local KeepScratch scratch;
    return scratch;
  }

  class Use {
   public:
    explicit Use(KeepScratch& scratch) : mScratch(scratch) { mScratch.Reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() { mScratch.Reset(); }

   private:
    KeepScratch& mScratch;
  };

  std::string& Text() { return mText; }
  std::ostream& Out() { return mOut; }
  std::size_t Room() const { return mText.capacity(); }

 private:
  KeepScratch() { mOut.exceptions(std::ios::badbit | std::ios::failbit); }

  void Reset() noexcept {
    mOut.clear();
    mText.clear();
    textappend::ReleaseLargeScratch(mText);
  }

  std::string mText;
  CICalendarTextSink mSink{mText};
  std::ostream mOut{&mSink};
};

}  // namespace

std::size_t CICalendarComponent::GetKeepScratchRoom() { return KeepScratch::ForThisThread().Room(); }

uint32_t CICalendarComponent::sUIDCounter = 1;

void CICalendarComponent::SetCalendarChangeHook(CalendarChangeHook hook) { gCalendarChangeHook = hook; }

CICalendarComponent::CalendarChangeHook CICalendarComponent::GetCalendarChangeHook() {
  return gCalendarChangeHook;
}

CICalendarComponent::CICalendarComponent(uint32_t calendarRef) : mCalendarRef(calendarRef) {}

CICalendarComponent::CICalendarComponent(const CICalendarComponent& other)
    : CICalendarComponentBase(other),
      mCalendarRef(other.mCalendarRef),
      mUID(other.mUID),
      mSequence(other.mSequence),
      mLoadedSequence(other.mLoadedSequence),
      mChanged(other.mChanged) {
  if (other.mCacheTexts && (!other.mCacheTexts->mRURL.empty() || !other.mCacheTexts->mETAG.empty()))
    mCacheTexts.reset(new CacheTexts{other.mCacheTexts->mRURL, other.mCacheTexts->mETAG, std::string()});
  mWritten = other.mWritten;  // the text never changes: the copy shares it
  mEmbedded.reserve(other.mEmbedded.size());
  for (const auto& child : other.mEmbedded) {
    // Not through AdoptEmbeddedComponent: the copy of a sealed component is sealed already.
    mEmbedded.push_back(child->Clone());
    mEmbedded.back()->mParent = this;
  }
}

CICalendarComponent::~CICalendarComponent() = default;

CICalendarComponent::CacheTexts& CICalendarComponent::MakeCacheTexts() {
  if (!mCacheTexts) mCacheTexts.reset(new CacheTexts);
  return *mCacheTexts;
}

const std::string& CICalendarComponent::EmptyText() {
  static const std::string& empty = *new std::string;  // never destroyed: read late in exit too
  return empty;
}

void CICalendarComponent::AdoptEmbeddedComponent(std::unique_ptr<CICalendarComponent> child) {
  RequireUnsealed();
  child->mParent = this;
  mEmbedded.push_back(std::move(child));
}

void CICalendarComponent::FinishParse() {
  RequireUnsealed();
  GetPropertyValue("UID", mUID);
  GetPropertyValue("SEQUENCE", mSequence, eValueInteger);
  mLoadedSequence = mSequence;
  // Made once: built from the literals at each call, these names (too long to sit inside a
  // text object) would be allocated and freed again for every component read.
  static const std::string& rurl = *new std::string(kPrivateRURL);
  static const std::string& etag = *new std::string(kPrivateETAG);
  std::string text;
  if (TakeTextProperty(rurl, text)) MakeCacheTexts().mRURL = std::move(text);
  if (TakeTextProperty(etag, text)) MakeCacheTexts().mETAG = std::move(text);
}

void CICalendarComponent::Generate(std::ostream& os, bool forCache) {
  if (mWritten) {
    const char* text = mWritten->Text();
    const std::size_t length = mWritten->mLength;
    const std::size_t split = forCache ? mWritten->mPropertiesEnd : length;
    os.write(text, static_cast<std::streamsize>(split));
    if (!forCache) return;
    if (!GetRURL().empty()) GenerateTextProperty(os, kPrivateRURL, GetRURL());
    if (!GetETAG().empty()) GenerateTextProperty(os, kPrivateETAG, GetETAG());
    if (mEmbedded.empty()) {
      os.write(text + split, static_cast<std::streamsize>(length - split));
      return;
    }
    // Children with cache texts of their own were kept whole (see KeepAsWrittenText).
    for (const auto& child : mEmbedded) child->Generate(os, true);
    os << GetEndLine() << "\r\n";
    return;
  }
  os << GetBeginLine() << "\r\n";
  GenerateProperties(os);
  if (forCache) {
    if (!GetRURL().empty()) GenerateTextProperty(os, kPrivateRURL, GetRURL());
    if (!GetETAG().empty()) GenerateTextProperty(os, kPrivateETAG, GetETAG());
  }
  for (const auto& child : mEmbedded) child->Generate(os, forCache);
  os << GetEndLine() << "\r\n";
}

void CICalendarComponent::KeepAsWrittenText() {
  KeepAsWrittenText(std::make_shared<CICalendarWrittenTexts>());
}

void CICalendarComponent::KeepAsWrittenText(const std::shared_ptr<CICalendarWrittenTexts>& store) {
  if (mWritten) return;
  if (GetKind() > eComponentVFreeBusy)
    RefuseSealed("only a VEVENT, VTODO, VJOURNAL or VFREEBUSY is kept as its written text");
  KeepScratch& scratch = KeepScratch::ForThisThread();
  const KeepScratch::Use use(scratch);
  std::string& text = scratch.Text();
  std::ostream& out = scratch.Out();
  out << GetBeginLine() << "\r\n";
  GenerateProperties(out);
  const std::size_t propertiesEnd = text.size();
  for (const auto& child : mEmbedded) child->Generate(out, false);
  out << GetEndLine() << "\r\n";
  const std::size_t length = text.size();
  std::set<std::string> tzids;
  CollectTZIDs(tzids);
  for (const std::string& tzid : tzids) {
    const std::size_t size = tzid.size();
    text.append(reinterpret_cast<const char*>(&size), sizeof size);
    text += tzid;
  }

  static_assert(alignof(WrittenText) <= CICalendarWrittenTexts::kAlignment, "the store aligns too little");
  char* room = store->Allocate(sizeof(WrittenText) + text.size());
  // Nothing below allocates: a failure above leaves the component as it was.
  WrittenText* written = new (room) WrittenText{length, propertiesEnd, text.size() - length};
  std::memcpy(room + sizeof(WrittenText), text.data(), text.size());
  // Owned through the store; WrittenText needs no destruction.
  std::shared_ptr<const WrittenText> kept(store, written);
  // The few properties still needed move to a map of their own, and the rest go with the
  // old map at once, which spares rebalancing the tree at every removal.
  PropertyMap& properties = GetProperties();
  PropertyMap needed;
  for (auto it = properties.begin(); it != properties.end();) {
    const auto next = std::next(it);
    if (IsNeededForFiling(it->first)) needed.insert(needed.end(), properties.extract(it));
    it = next;
  }
  properties.swap(needed);
  // Components of unknown kinds are in the text too.
  RemoveUnknownComponents();
  // When any child carries cache texts, all children stay (sealed, they are part of the
  // text), so that writing for the cache still gives them; the text holds what writing
  // without the cache texts gives. Otherwise none stays.
  if (std::any_of(mEmbedded.begin(), mEmbedded.end(),
                  [](const std::unique_ptr<CICalendarComponent>& child) { return HoldsCacheTexts(*child); })) {
    for (const auto& child : mEmbedded) SealWhole(*child);
  } else {
    mEmbedded.clear();
  }
  mWritten = std::move(kept);
  SealProperties(IsNeededForFiling);
}

bool CICalendarComponent::AddEmbeddedComponent(std::unique_ptr<CICalendarComponent>&) {
  RequireUnsealed();
  return false;
}

const std::string& CICalendarComponent::GetDBKey() const { return mUID; }

std::string CICalendarComponent::GetMasterDBKey() const { return mUID; }

void CICalendarComponent::AssignUID(const std::string& uid) {
  RequireUnsealed();
  mUID = uid.empty() ? GenerateUID(GetUIDDomain()) : uid;
  RemoveProperties("UID");
  std::unique_ptr<CICalendarValue> value = CICalendarValue::Create(eValueText);
  static_cast<CICalendarTextValue&>(*value).SetValue(mUID);
  AddProperty(CICalendarProperty("UID", std::move(value)));
}

void CICalendarComponent::StampDTSTAMP() {
  RequireUnsealed();
  RemoveProperties("DTSTAMP");
  AddProperty(CICalendarProperty("DTSTAMP", CICalendarDateTime::GetNowUTC()));
}

void CICalendarComponent::StampLastModified() {
  RequireUnsealed();
  RemoveProperties("LAST-MODIFIED");
  AddProperty(CICalendarProperty("LAST-MODIFIED", CICalendarDateTime::GetNowUTC()));
}

void CICalendarComponent::OnAdded() {
  for (const auto& child : mEmbedded) child->OnAdded();
  mChanged = true;
}

void CICalendarComponent::OnRemoved() {
  for (const auto& child : mEmbedded) child->OnRemoved();
  mChanged = true;
}

void CICalendarComponent::ResetIdentity() {
  RequireUnsealed();
  RemoveProperties("UID");
  RemoveProperties("SEQUENCE");
  RemoveProperties("DTSTAMP");
  mUID.clear();
  mSequence = 0;
  mLoadedSequence = 0;
  for (const auto& child : mEmbedded) child->ResetIdentity();
  if (mCacheTexts) {
    mCacheTexts->mETAG.clear();
    mCacheTexts->mRURL.clear();
  }
  mChanged = true;
}

void CICalendarComponent::MarkChanged() {
  // Refused before anything changes: a kept component's SEQUENCE would rise while it goes on
  // writing its old text.
  RequireUnsealed();
  // A SEQUENCE at the 32-bit limit stays there: wrapping would make the changed component
  // look older than the stored one to every reader that compares sequences.
  SetSequence(mSequence == INT32_MAX ? mSequence : mSequence + 1);
  StampLastModified();
  for (const auto& child : mEmbedded) child->MarkChanged();
  mChanged = true;
  if (gCalendarChangeHook != nullptr) gCalendarChangeHook(mCalendarRef, *this);
}

void CICalendarComponent::SetSequence(int32_t sequence) {
  RequireUnsealed();
  mSequence = sequence;
  RemoveProperties("SEQUENCE");
  AddProperty(CICalendarProperty("SEQUENCE", std::make_unique<CICalendarIntegerValue>(sequence)));
}

void CICalendarComponent::CollectTZIDs(std::set<std::string>& tzids) const {
  if (mWritten) {
    const char* next = mWritten->Text() + mWritten->mLength;
    const char* const end = next + mWritten->mTZIDsLength;
    while (next < end) {
      std::size_t size = 0;
      std::memcpy(&size, next, sizeof size);
      next += sizeof size;
      tzids.emplace(next, size);
      next += size;
    }
    return;
  }
  for (const auto& entry : GetProperties()) {
    const auto* value = textappend::ValueAs<CICalendarDateTimeValue>(entry.second.GetValue());
    if (value == nullptr) continue;
    const CICalendarDateTime& dt = value->GetValue();
    if (!dt.mDateOnly && !dt.mTimezone.mUTC && !dt.mTimezone.mTZID.empty())
      tzids.insert(dt.mTimezone.mTZID);
  }
}

}  // namespace iCal
