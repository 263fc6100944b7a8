// Identity and change tracking on components: UIDs given or generated, DTSTAMP and
// LAST-MODIFIED stamps, SEQUENCE, clearing a duplicate's identity, and marking a change
// (which reaches the calendar through the change hook).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarComponentDB.h"
#include "CICalendar/CICalendarComponentRecord.h"
#include "CICalendar/clx/md5.h"
#include "ComponentTestSupport.h"

using namespace iCal;
using comptest::Crlf;
using comptest::Read;

namespace {

// Writes only the component's property lines, without its BEGIN and END or embedded components, so
// a test can see exactly which properties remain. For example, "SUMMARY:s\r\n" is what is left
// after ResetIdentity.
std::string Body(CICalendarComponent& component) {
  std::ostringstream out;
  component.GenerateProperties(out);
  return out.str();
}

// Gives the written text of each value filed under `name`, in multimap order. An absent name gives
// an empty vector, and each duplicate appears, which the tests use to tell a replaced property
// from an added one.
std::vector<std::string> Values(const CICalendarComponent& component, const std::string& name) {
  std::vector<std::string> values;
  const auto range = component.GetProperties().equal_range(name);
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second.GetValue()->GetText());
  return values;
}

// 8-4-4-4-12 lower-case hexadecimal digits joined by hyphens, then "@" and `domain`.
bool IsGeneratedUID(const std::string& uid, const std::string& domain) {
  // 37 is the 36 grouped characters plus the "@". With an empty domain, the UID must be exactly 37
  // characters and end in "@".
  if (uid.size() != 37 + domain.size() || uid[36] != '@' || uid.substr(37) != domain) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    // The 8-4-4-4-12 grouping puts hyphens at 8, 13, 18 and 23. For example, digits fill 0–7, a
    // hyphen sits at 8, and digits fill 9–12.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = uid[i];
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Records what MarkChanged hands to the calendar side.
struct HookLog {
  // A function-local static exists before first use, and Hook, a plain function pointer with no
  // captures, can reach it.
  static std::vector<std::pair<uint32_t, std::string>>& Calls() {
    static std::vector<std::pair<uint32_t, std::string>> calls;
    return calls;
  }
  // Has the CalendarChangeHook signature. It records the calendar reference it is handed and the
  // component's DB key at the moment of the call.
  static void Hook(uint32_t ref, CICalendarComponent& component) {
    Calls().emplace_back(ref, component.GetDBKey());
  }
};

// Installs a hook for one test and puts back the previous one on destruction. An assertion that
// leaves the test early still restores the global hook. Clearing the log makes call counts start
// at zero.
class HookGuard {
 public:
  explicit HookGuard(CICalendarComponent::CalendarChangeHook hook)
      : mPrevious(CICalendarComponent::GetCalendarChangeHook()) {
    CICalendarComponent::SetCalendarChangeHook(hook);
    HookLog::Calls().clear();
  }
  ~HookGuard() { CICalendarComponent::SetCalendarChangeHook(mPrevious); }

 private:
  CICalendarComponent::CalendarChangeHook mPrevious;
};

// Outer SEQUENCE is 3, and the alarm has its own SEQUENCE and UID, so a test can check that a
// change reaches only the outer component.
const std::string kEventWithAlarm = Crlf({"BEGIN:VEVENT", "DTSTAMP:20240101T000000Z", "SEQUENCE:3",
                                          "UID:ev-1", "BEGIN:VALARM", "ACTION:DISPLAY", "SEQUENCE:1",
                                          "UID:al-1", "END:VALARM", "END:VEVENT"});

}  // namespace

TEST(IdentityTest, AssignUIDWithTextReplacesEveryUIDProperty) {
  auto event = Read<CICalendarVEvent>(Crlf({"BEGIN:VEVENT", "UID:one", "UID:two", "SEQUENCE:2", "END:VEVENT"}));
  // The semicolon shows two forms of one UID: GetUID returns it raw, while the written property
  // escapes it as "\;".
  event->AssignUID("new;uid");
  EXPECT_EQ("new;uid", event->GetUID());
  EXPECT_EQ((std::vector<std::string>{"new\\;uid"}), Values(*event, "UID"));
  // Both loaded UID lines give way to one. A plain component's key is "u:" plus the UID, and
  // SEQUENCE stays 2.
  EXPECT_EQ("u:new;uid", event->GetDBKey());
  EXPECT_EQ(2, event->GetSequence());

  auto instance = Read<CICalendarVEvent>(Crlf({"BEGIN:VEVENT", "RECURRENCE-ID:20240105", "UID:x", "END:VEVENT"}));
  instance->AssignUID("y");
  // With a RECURRENCE-ID, the key is "r:" plus the UID plus the recurrence-id text, here "y" then
  // "20240105".
  EXPECT_EQ("r:y20240105", instance->GetDBKey());

  auto busy = Read<CICalendarVFreeBusy>(Crlf({"BEGIN:VFREEBUSY", "UID:x", "END:VFREEBUSY"}));
  busy->AssignUID("z");
  // A VFREEBUSY key is the bare UID, with no prefix.
  EXPECT_EQ("z", busy->GetDBKey());
}

// The library counts the elapsed part of a UID from its own start-up anchor, set during static
// initialisation like this one; the search below allows for the order of the two.
const std::chrono::steady_clock::time_point kTestProcessStart = std::chrono::steady_clock::now();

TEST(IdentityTest, GeneratedUIDsAreGroupedDigestsOfElapsedTimeAndCounter) {
  auto event = CICalendarVEvent::Create(0);
  // The counter value the digest should contain, read before generation. The check below shows
  // that one generation raises it by one.
  const uint32_t counter = CICalendarComponent::sUIDCounter;
  // The library's anchor may be taken after this file's, so its elapsed milliseconds can be
  // smaller than any value measured here. The search therefore starts at zero.
  const unsigned long msBefore = 0;
  const unsigned long tBefore = static_cast<unsigned long>(std::time(nullptr));
  event->AssignUID("");
  // The upper bound is the elapsed time since this file's anchor, plus a 1000 ms margin.
  const unsigned long msAfter = static_cast<unsigned long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kTestProcessStart)
          .count() + 1000);
  // The wall-clock second can tick between the two reads, so every second from tBefore to tAfter
  // is tried.
  const unsigned long tAfter = static_cast<unsigned long>(std::time(nullptr));

  const std::string uid = event->GetUID();
  ASSERT_EQ(37u, uid.size());
  EXPECT_TRUE(IsGeneratedUID(uid, "")) << uid;
  EXPECT_EQ(counter + 1, CICalendarComponent::sUIDCounter);

  // Dropping the four hyphens leaves 32 hex digits, the length of an MD5 hexdigest.
  std::string digits;
  for (char c : uid.substr(0, 36))
    if (c != '-') digits += c;
  bool found = false;
  // Tries every seconds and milliseconds pair in the window. The hashed text is "ms.t.counter"
  // followed by a fixed suffix. For example, ms 1234 and counter 5 give "1234.<t>.5" plus the
  // suffix.
  for (unsigned long t = tBefore; t <= tAfter && !found; ++t) {
    for (unsigned long ms = msBefore; ms <= msAfter && !found; ++ms) {
      clx::md5 md;
      md.update(std::to_string(ms) + "." + std::to_string(t) + "." + std::to_string(counter) + "orlimand");
      md.finish();
      found = md.hexdigest() == digits;
    }
  }
  EXPECT_TRUE(found) << uid;

  // A second generation uses the raised counter, so the UID differs. It also replaces the UID
  // property rather than adding one.
  event->AssignUID("");
  EXPECT_NE(uid, event->GetUID());
  EXPECT_EQ(1u, Values(*event, "UID").size());

  // After SetUIDDomain, generated UIDs end in "@example.org" instead of a bare "@".
  event->SetUIDDomain("example.org");
  event->AssignUID("");
  EXPECT_TRUE(IsGeneratedUID(event->GetUID(), "example.org")) << event->GetUID();
}

TEST(IdentityTest, StampsReplaceTheirPropertyWithTheCurrentUTCTime) {
  auto event = Read<CICalendarVEvent>(
      Crlf({"BEGIN:VEVENT", "DTSTAMP:20000101T000000Z", "DTSTAMP;TZID=X:20000101T000000", "UID:a", "END:VEVENT"}));
  // The stamp must fall between these two readings. Comparing them as strings works because both
  // are fixed-width UTC texts in the same format.
  const std::string before = CICalendarDateTime::GetNowUTC().GetText();
  event->StampDTSTAMP();
  const std::string after = CICalendarDateTime::GetNowUTC().GetText();
  const auto stamps = Values(*event, "DTSTAMP");
  // Both loaded DTSTAMP lines, the TZID one included, give way to a single UTC value, so no TZID
  // is left in the body.
  ASSERT_EQ(1u, stamps.size());
  EXPECT_GE(stamps[0], before);
  EXPECT_LE(stamps[0], after);
  EXPECT_EQ('Z', stamps[0].back());
  EXPECT_EQ(stamps[0], event->GetDTSTAMP().GetText());  // the member follows
  EXPECT_TRUE(event->HasDTSTAMP());
  EXPECT_EQ(std::string::npos, Body(*event).find("TZID"));

  // Stamping twice still leaves one LAST-MODIFIED property.
  event->StampLastModified();
  event->StampLastModified();
  ASSERT_EQ(1u, Values(*event, "LAST-MODIFIED").size());
  EXPECT_EQ('Z', Values(*event, "LAST-MODIFIED")[0].back());
}

TEST(IdentityTest, SetSequenceLeavesTheLoadedSequence) {
  // With two SEQUENCE lines, the loaded sequence is the first one, 2. SetSequence writes a single
  // "7", but GetLoadedSequence keeps 2.
  auto todo = Read<CICalendarVToDo>(Crlf({"BEGIN:VTODO", "SEQUENCE:2", "SEQUENCE:9", "UID:t", "END:VTODO"}));
  todo->SetSequence(7);
  EXPECT_EQ(7, todo->GetSequence());
  EXPECT_EQ(2, todo->GetLoadedSequence());
  EXPECT_EQ((std::vector<std::string>{"7"}), Values(*todo, "SEQUENCE"));
}

TEST(IdentityTest, MarkChangedRaisesSequenceStampsAndTellsTheCalendar) {
  HookGuard guard(&HookLog::Hook);
  // 42 is the calendar reference given to Read; the hook must receive the same number.
  auto event = Read<CICalendarVEvent>(kEventWithAlarm, 42);
  auto& alarm = static_cast<CICalendarVAlarm&>(*event->GetEmbeddedComponents()[0]);
  const std::string alarmBefore = Body(alarm);

  // SEQUENCE goes from 3 to 4 and is rewritten, LAST-MODIFIED is stamped, and the hook is called
  // once. The alarm's text and changed flag stay as they were.
  event->MarkChanged();
  EXPECT_EQ(4, event->GetSequence());
  EXPECT_EQ((std::vector<std::string>{"4"}), Values(*event, "SEQUENCE"));
  ASSERT_EQ(1u, Values(*event, "LAST-MODIFIED").size());
  EXPECT_TRUE(event->IsChanged());
  EXPECT_EQ(alarmBefore, Body(alarm));
  EXPECT_FALSE(alarm.IsChanged());
  ASSERT_EQ(1u, HookLog::Calls().size());
  EXPECT_EQ(42u, HookLog::Calls()[0].first);
  EXPECT_EQ("u:ev-1", HookLog::Calls()[0].second);

  // Each call raises SEQUENCE again and calls the hook again; repeated changes are not merged.
  event->MarkChanged();
  EXPECT_EQ(5, event->GetSequence());
  EXPECT_EQ(2u, HookLog::Calls().size());

  // What a calendar files: the component as it is at that moment.
  const CICalendarComponentRecord record(CICalendarComponentRecord::eActionChanged, *event);
  // Here eActionChanged has the value 2. The record takes UID and SEQUENCE as they stand after
  // both changes.
  EXPECT_EQ(2, record.mAction);
  EXPECT_EQ("ev-1", record.mUID);
  EXPECT_EQ(5, record.mSequence);
}

TEST(IdentityTest, MarkChangedWithoutACalendarStillChangesTheComponent) {
  // With a null hook, MarkChanged must still raise the sequence and stamp the component.
  HookGuard guard(nullptr);
  auto event = Read<CICalendarVEvent>(kEventWithAlarm);
  event->MarkChanged();
  EXPECT_EQ(4, event->GetSequence());
  EXPECT_EQ(1u, Values(*event, "LAST-MODIFIED").size());
}

TEST(IdentityTest, MarkChangedAtTheSequenceLimitDoesNotWrap) {
  HookGuard guard(nullptr);
  // 2147483647 is the largest int32_t. MarkChanged leaves it there instead of wrapping to a
  // negative value.
  auto event = Read<CICalendarVEvent>(Crlf({"BEGIN:VEVENT", "SEQUENCE:2147483647", "UID:a", "END:VEVENT"}));
  event->MarkChanged();
  EXPECT_EQ(2147483647, event->GetSequence());
  EXPECT_EQ((std::vector<std::string>{"2147483647"}), Values(*event, "SEQUENCE"));
}

TEST(IdentityTest, ResetIdentityClearsTheComponentAndItsChildren) {
  auto event = Read<CICalendarVEvent>(
      Crlf({"BEGIN:VEVENT", "DTSTAMP:20240101T000000Z", "SEQUENCE:3", "SUMMARY:s", "UID:ev-1",
            "X-VEZIDIZE-PRIVATE-ETAG:e", "X-VEZIDIZE-PRIVATE-RURL:r", "BEGIN:VALARM", "ACTION:DISPLAY",
            "DTSTAMP:20240101T000000Z", "SEQUENCE:1", "UID:al-1", "END:VALARM", "END:VEVENT"}));
  // Strips UID, DTSTAMP, SEQUENCE and the private ETAG and RURL lines from the event and its
  // alarm. Other properties stay, and both components are marked changed.
  event->ResetIdentity();
  EXPECT_EQ("", event->GetUID());
  EXPECT_EQ(0, event->GetSequence());
  EXPECT_EQ(0, event->GetLoadedSequence());
  EXPECT_EQ("", event->GetETAG());
  EXPECT_EQ("", event->GetRURL());
  EXPECT_TRUE(event->IsChanged());
  EXPECT_EQ(Crlf({"SUMMARY:s"}), Body(*event));
  auto& alarm = *event->GetEmbeddedComponents()[0];
  EXPECT_EQ("", alarm.GetUID());
  EXPECT_EQ(0, alarm.GetSequence());
  EXPECT_EQ(Crlf({"ACTION:DISPLAY"}), Body(alarm));
  EXPECT_TRUE(alarm.IsChanged());
}

TEST(IdentityTest, MarkChangedOnACopyWhoseCalendarIsGoneChangesOnlyTheCopy) {
  std::unique_ptr<CICalendarComponent> copy;
  uint32_t ref = 0;
  {
    // The calendar lives only in this block, so after it FindCalendar no longer finds its
    // reference.
    CICalendar calendar;
    std::istringstream in(Crlf({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "SEQUENCE:3", "UID:gone", "END:VEVENT",
                                "END:VCALENDAR"}));
    ASSERT_TRUE(calendar.Parse(in));
    CICalendarComponent* event = calendar.GetVEvents().Find("u:gone");
    ASSERT_NE(nullptr, event);
    copy = event->Clone();
    // The reference is kept to show, after the block, that no calendar answers to it while
    // MarkChanged on the copy still works.
    ref = calendar.GetRef();
  }
  EXPECT_EQ(nullptr, CICalendar::FindCalendar(ref));
  copy->MarkChanged();
  EXPECT_EQ(4, copy->GetSequence());
  EXPECT_EQ(1u, Values(*copy, "LAST-MODIFIED").size());
}
