// VTIMEZONE components: element order, the element in force, onset caches, adoption, and the
// offsets that date-times get through the time-zone store.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "CICalendar/CICalendar.h"
#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarVAlarm.h"
#include "CICalendar/CICalendarVEvent.h"
#include "CICalendar/CICalendarVTimezone.h"
#include "CICalendar/CICalendarVTimezoneElement.h"
#include "CalendarTestSupport.h"
#include "GrowthTestSupport.h"

using iCal::CICalendar;
using iCal::CICalendarComponent;
using iCal::CICalendarDateTime;
using iCal::CICalendarTimezone;
using iCal::CICalendarVTimezone;
using iCal::CICalendarVTimezoneElement;

namespace {

// A calendar holding the given VTIMEZONE body lines (between BEGIN and END:VTIMEZONE).
class ZoneFixture : public ::testing::Test {
 protected:
  CICalendarVTimezone& Load(const std::string& body) {
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\n" + body + "END:VTIMEZONE\r\nEND:VCALENDAR\r\n";
    mLoaded.emplace_back(new CICalendar);
    CICalendar& calendar = *mLoaded.back();
    EXPECT_TRUE(iCalTest::ParseText(calendar, text));
    EXPECT_EQ(calendar.GetVTimezones().size(), 1u);
    return static_cast<CICalendarVTimezone&>(*calendar.GetVTimezones().begin()->second);
  }

  // The offset FindElement gives, or "none".
  static std::string OffsetAt(CICalendarVTimezone& zone, const CICalendarDateTime& dt) {
    CICalendarVTimezoneElement* element = zone.FindElement(dt);
    return element == nullptr ? "none" : std::to_string(element->GetTZOffsetTo());
  }

  CICalendar mCalendar;
  std::vector<std::unique_ptr<CICalendar>> mLoaded;
};

const char kUsLike[] =
    "TZID:Test/Zone\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZNAME:STD\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZNAME:DST\r\nEND:DAYLIGHT\r\n";

CICalendarDateTime At(int y, int mo, int d, int h, int mi, int s) { return CICalendarDateTime(y, mo, d, h, mi, s); }

}  // namespace

TEST_F(ZoneFixture, SingleStandardAppliesStrictlyAfterItsStart) {
  CICalendarVTimezone& zone = Load("TZID:Asia/Test\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                   "TZOFFSETTO:+0900\r\nTZOFFSETFROM:+0900\r\nEND:STANDARD\r\n");
  EXPECT_EQ(zone.GetTZID(), "Asia/Test");
  EXPECT_EQ(OffsetAt(zone, At(2024, 6, 1, 12, 0, 0)), "32400");
  EXPECT_EQ(OffsetAt(zone, At(1970, 1, 1, 0, 0, 1)), "32400");
  EXPECT_EQ(OffsetAt(zone, At(1970, 1, 1, 0, 0, 0)), "none");
  EXPECT_EQ(OffsetAt(zone, At(1969, 12, 31, 23, 0, 0)), "none");
}

TEST_F(ZoneFixture, StandardAndDaylightRules) {
  CICalendarVTimezone& zone = Load(kUsLike);
  struct Case {
    CICalendarDateTime at;
    const char* offset;
  } cases[] = {
      {At(2024, 7, 1, 12, 0, 0), "7200"},    {At(2024, 12, 1, 12, 0, 0), "3600"},
      {At(2024, 2, 1, 12, 0, 0), "3600"},    {At(2024, 3, 31, 2, 0, 0), "3600"},  // at the onset: not yet
      {At(2024, 3, 31, 2, 0, 1), "7200"},    {At(2024, 10, 27, 3, 0, 0), "7200"},
      {At(2024, 10, 27, 3, 0, 1), "3600"},   {At(1970, 3, 29, 2, 0, 1), "7200"},
      {At(1970, 3, 1, 0, 0, 0), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(OffsetAt(zone, c.at), c.offset) << c.at.GetText();
  // A TZID on the looked-up time plays no part.
  CICalendarDateTime zoned(2024, 7, 1, 12, 0, 0, CICalendarTimezone(false, "Other/Zone"));
  EXPECT_EQ(OffsetAt(zone, zoned), "7200");
}

TEST_F(ZoneFixture, CoincidingOnsetsGoToStandard) {
  CICalendarVTimezone& zone = Load(
      "TZID:Tie\r\nBEGIN:DAYLIGHT\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n");
  EXPECT_EQ(OffsetAt(zone, At(2010, 1, 1, 0, 0, 0)), "3600");
}

TEST_F(ZoneFixture, DaylightAloneAndElementsOutOfOrder) {
  CICalendarVTimezone& daylightOnly = Load(
      "TZID:D\r\nBEGIN:DAYLIGHT\r\nDTSTART:20000101T000000\r\nTZOFFSETTO:-0300\r\nEND:DAYLIGHT\r\n");
  EXPECT_EQ(OffsetAt(daylightOnly, At(2001, 1, 1, 0, 0, 0)), "-10800");

  CICalendar calendar;
  ASSERT_TRUE(iCalTest::ParseText(calendar, iCalTest::Crlf({
      "BEGIN:VCALENDAR", "BEGIN:VTIMEZONE", "TZID:Order",
      "BEGIN:STANDARD", "DTSTART:20100101T000000", "TZOFFSETTO:+0300", "END:STANDARD",
      "BEGIN:STANDARD", "DTSTART:19900101T000000", "TZOFFSETTO:+0100", "END:STANDARD",
      "BEGIN:STANDARD", "DTSTART:20000101T000000", "TZOFFSETTO:+0200", "END:STANDARD",
      "END:VTIMEZONE", "END:VCALENDAR"})));
  auto& zone = static_cast<CICalendarVTimezone&>(*calendar.GetVTimezones().Find("Order"));
  ASSERT_EQ(zone.GetEmbeddedComponents().size(), 3u);
  int years[3];
  for (int i = 0; i < 3; ++i)
    years[i] = static_cast<CICalendarVTimezoneElement&>(*zone.GetEmbeddedComponents()[i]).GetStart().mYear;
  EXPECT_EQ(years[0], 1990);
  EXPECT_EQ(years[1], 2000);
  EXPECT_EQ(years[2], 2010);
  EXPECT_EQ(OffsetAt(zone, At(1995, 1, 1, 0, 0, 0)), "3600");
  EXPECT_EQ(OffsetAt(zone, At(2005, 1, 1, 0, 0, 0)), "7200");
  EXPECT_EQ(OffsetAt(zone, At(2015, 1, 1, 0, 0, 0)), "10800");
}

TEST_F(ZoneFixture, OnsetsWithoutRulesAndTheCacheRebuild) {
  CICalendarVTimezone& zone = Load(kUsLike);
  auto& daylight = static_cast<CICalendarVTimezoneElement&>(*zone.GetEmbeddedComponents()[0]);
  ASSERT_EQ(daylight.GetKind(), iCal::eComponentDaylight);
  EXPECT_EQ(daylight.GetTZName(), "DST");
  EXPECT_TRUE(daylight.GetOnsets().empty());
  EXPECT_EQ(zone.FindElement(At(2020, 6, 1, 0, 0, 0)), &daylight);
  EXPECT_EQ(daylight.GetExpandedUntil().GetText(), "20210101T000000");
  EXPECT_EQ(daylight.GetOnsets().size(), 51u);
  EXPECT_EQ(zone.FindElement(At(2030, 6, 1, 0, 0, 0)), &daylight);
  EXPECT_EQ(daylight.GetExpandedUntil().GetText(), "20310101T000000");
  // The onset of 2025 itself still has the offset before it; a second later, its own.
  EXPECT_NE(zone.FindElement(At(2025, 3, 30, 2, 0, 0)), &daylight);
  EXPECT_EQ(zone.FindElement(At(2025, 3, 30, 2, 0, 1)), &daylight);
  EXPECT_EQ(daylight.GetExpandedUntil().GetText(), "20310101T000000");  // not rebuilt
  EXPECT_EQ(daylight.GetOnsets().size(), 61u);

  CICalendarVTimezone& plain = Load(
      "TZID:Plain\r\nBEGIN:STANDARD\r\nDTSTART:19800101T000000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n");
  auto& only = static_cast<CICalendarVTimezoneElement&>(*plain.GetEmbeddedComponents()[0]);
  EXPECT_EQ(plain.FindElement(At(1980, 1, 1, 0, 0, 0)), nullptr);
  EXPECT_EQ(plain.FindElement(At(2020, 1, 1, 0, 0, 0)), &only);
  EXPECT_TRUE(only.GetOnsets().empty());
}

TEST_F(ZoneFixture, OnlyElementsAreAdopted) {
  CICalendarVTimezone& zone = Load(kUsLike);
  std::unique_ptr<CICalendarComponent> offered[] = {iCal::CICalendarVAlarm::Create(mCalendar.GetRef()),
                                                    iCal::CICalendarVEvent::Create(mCalendar.GetRef()),
                                                    CICalendarVTimezone::Create(mCalendar.GetRef())};
  for (auto& component : offered) {
    EXPECT_FALSE(zone.AddEmbeddedComponent(component));
    EXPECT_NE(component, nullptr);  // still the caller's
  }
  EXPECT_EQ(zone.GetEmbeddedComponents().size(), 2u);
  std::unique_ptr<CICalendarComponent> standard = iCal::CICalendarVTimezoneStandard::Create(mCalendar.GetRef());
  EXPECT_TRUE(zone.AddEmbeddedComponent(standard));
  EXPECT_EQ(standard, nullptr);
  EXPECT_EQ(zone.GetEmbeddedComponents().back()->GetParent(), &zone);
}

TEST_F(ZoneFixture, CloneKeepsElementsAndStartsWithEmptyCaches) {
  CICalendarVTimezone& zone = Load(kUsLike);
  zone.FindElement(At(2020, 7, 1, 0, 0, 0));
  std::unique_ptr<CICalendarComponent> copy = zone.Clone();
  auto& cloned = static_cast<CICalendarVTimezone&>(*copy);
  EXPECT_EQ(cloned.GetTZID(), "Test/Zone");
  EXPECT_EQ(cloned.GetDBKey(), "Test/Zone");
  ASSERT_EQ(cloned.GetEmbeddedComponents().size(), 2u);
  auto& element = static_cast<CICalendarVTimezoneElement&>(*cloned.GetEmbeddedComponents()[0]);
  EXPECT_TRUE(element.GetOnsets().empty());
  EXPECT_EQ(element.GetExpandedUntil().GetText(), element.GetStart().GetText());
  EXPECT_EQ(element.GetParent(), &cloned);
  EXPECT_EQ(OffsetAt(cloned, At(2020, 7, 1, 0, 0, 0)), "7200");
  std::ostringstream a, b;
  zone.Generate(a, false);
  cloned.Generate(b, false);
  EXPECT_EQ(a.str(), b.str());
}

// Zone data keeps a kind's later onsets in an element that starts earlier (an RDATE list
// that runs past a newer element's short rule): the latest onset of all decides.
TEST_F(ZoneFixture, LatestOnsetOfAllElementsDecides) {
  CICalendarVTimezone& zone = Load(
      "TZID:Lists\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19500101T000000\r\nTZOFFSETTO:-0400\r\n"
      "RDATE:19600301T000000\r\nRDATE:19900301T000000\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:19501201T000000\r\nTZOFFSETTO:-0300\r\nRDATE:19891201T000000\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19700301T000000\r\nTZOFFSETTO:-0400\r\nRRULE:FREQ=YEARLY;COUNT=2\r\nEND:STANDARD\r\n");
  EXPECT_EQ(OffsetAt(zone, At(1990, 1, 15, 0, 0, 0)), "-10800");  // the 1989 DAYLIGHT onset
  EXPECT_EQ(OffsetAt(zone, At(1990, 6, 1, 0, 0, 0)), "-14400");   // the 1990 RDATE of the old STANDARD
}

// Zone databases end rules with a UTC UNTIL; east of Greenwich its fields lie before the
// local time of the last onset, which must still count.
TEST_F(ZoneFixture, UtcUntilCountsInTheOnsetsLocalTime) {
  CICalendarVTimezone& zone = Load(
      "TZID:East\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:19500901T020000\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0030\r\n"
      "RRULE:FREQ=YEARLY;UNTIL=19550901T020000Z;BYMONTH=9\r\nEND:DAYLIGHT\r\n"
      "BEGIN:STANDARD\r\nDTSTART:19510101T020000\r\nTZOFFSETFROM:+0030\r\nTZOFFSETTO:+0000\r\n"
      "RRULE:FREQ=YEARLY;UNTIL=19560101T013000Z;BYMONTH=1\r\nEND:STANDARD\r\n");
  EXPECT_EQ(OffsetAt(zone, At(1955, 10, 1, 0, 0, 0)), "1800");
  EXPECT_EQ(OffsetAt(zone, At(1972, 6, 1, 0, 0, 0)), "0");
  // The written text keeps the UNTIL as it came.
  std::ostringstream out;
  zone.Generate(out, false);
  EXPECT_NE(out.str().find("UNTIL=19560101T013000Z"), std::string::npos);
}

// A DTSTART or RDATE with this zone's own TZID must not send the lookup round in circles.
TEST(ZoneStore, ElementsWithTheirOwnTzidDoNotRecurse) {
  CICalendar calendar;
  ASSERT_TRUE(iCalTest::ParseText(calendar, iCalTest::Crlf({
      "BEGIN:VCALENDAR", "BEGIN:VTIMEZONE", "TZID:Self/Ref",
      "BEGIN:STANDARD", "DTSTART;TZID=Self/Ref:19700101T000000", "RDATE;TZID=Self/Ref:19800101T000000",
      "TZOFFSETTO:+0500", "END:STANDARD", "END:VTIMEZONE",
      "BEGIN:VEVENT", "UID:self", "DTSTART;TZID=Self/Ref:20200101T100000", "END:VEVENT", "END:VCALENDAR"})));
  CICalendarDateTime dt(2020, 1, 1, 10, 0, 0, CICalendarTimezone(false, "Self/Ref"));
  EXPECT_EQ(dt.GetPosixTime(), CICalendarDateTime(2020, 1, 1, 5, 0, 0, CICalendarTimezone(true)).GetPosixTime());
}

TEST(ZoneStore, PosixTimeUsesTheStoredZone) {
  CICalendar calendar;
  ASSERT_TRUE(iCalTest::ParseText(calendar, "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\n" + std::string(kUsLike).replace(5, 9, "Store/Test") +
                                                "END:VTIMEZONE\r\nEND:VCALENDAR\r\n"));
  ASSERT_NE(CICalendar::FindStoredTimezone("Store/Test"), nullptr);
  CICalendarDateTime summer(2024, 7, 1, 12, 0, 0, CICalendarTimezone(false, "Store/Test"));
  CICalendarDateTime winter(2024, 1, 1, 12, 0, 0, CICalendarTimezone(false, "Store/Test"));
  EXPECT_EQ(summer.GetPosixTime(), CICalendarDateTime(2024, 7, 1, 10, 0, 0, CICalendarTimezone(true)).GetPosixTime());
  EXPECT_EQ(winter.GetPosixTime(), CICalendarDateTime(2024, 1, 1, 11, 0, 0, CICalendarTimezone(true)).GetPosixTime());
  // Unknown zones convert as UTC.
  CICalendarDateTime unknown(2024, 1, 1, 12, 0, 0, CICalendarTimezone(false, "No/Such"));
  EXPECT_EQ(unknown.GetPosixTime(), CICalendarDateTime(2024, 1, 1, 12, 0, 0, CICalendarTimezone(true)).GetPosixTime());
}

// Lookups keep the zone they found last; a zone that replaces it in the store (a higher
// SEQUENCE) is the one used from then on, and its offset is the one applied.
TEST(ZoneStore, ALookupAfterTheStoreChangedUsesTheZoneStoredNow) {
  const auto zoneText = [](const char* sequence, const char* offset) {
    return std::string("BEGIN:VTIMEZONE\r\nTZID:Store/Replaced\r\nSEQUENCE:") + sequence +
           "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:" + offset + "\r\nTZOFFSETTO:" +
           offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  };
  CICalendar first;
  ASSERT_TRUE(iCalTest::ParseText(first, "BEGIN:VCALENDAR\r\n" + zoneText("1", "+0100") + "END:VCALENDAR\r\n"));
  const auto utcHour = [] {
    CICalendarDateTime noon(2024, 1, 1, 12, 0, 0, CICalendarTimezone(false, "Store/Replaced"));
    return (noon.GetPosixTime() / 3600) % 24;
  };
  CICalendarVTimezone* stored = CICalendar::FindStoredTimezone("Store/Replaced");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(utcHour(), 11);

  CICalendar second;
  ASSERT_TRUE(iCalTest::ParseText(second, "BEGIN:VCALENDAR\r\n" + zoneText("2", "+0300") + "END:VCALENDAR\r\n"));
  std::unique_ptr<CICalendarComponent> newer = second.GetVTimezones().begin()->second->Clone();
  ASSERT_TRUE(CICalendar::GetTimezoneStore().GetVTimezones().AddComponent(newer));
  CICalendarVTimezone* now = CICalendar::FindStoredTimezone("Store/Replaced");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetSequence(), 2);
  EXPECT_EQ(utcHour(), 9);
}

// A hostile element (a rule that yields an onset every second) costs a small, fixed amount.
TEST_F(ZoneFixture, HostileRuleStaysBounded) {
  CICalendarVTimezone& zone = Load(
      "TZID:Hostile\r\nBEGIN:DAYLIGHT\r\nDTSTART:19000101T000000\r\nTZOFFSETTO:+0100\r\n"
      "RRULE:FREQ=SECONDLY\r\nEND:DAYLIGHT\r\n");
  for (int year = 1901; year < 9999; year += 997) OffsetAt(zone, At(year, 6, 1, 0, 0, 0));
  // Years far outside any calendar end too.
  for (int32_t year : {2147483647, -2147483647 - 1, 1000000}) OffsetAt(zone, At(year, 12, 31, 23, 59, 59));
  auto& element = static_cast<CICalendarVTimezoneElement&>(*zone.GetEmbeddedComponents()[0]);
  EXPECT_LE(element.GetOnsets().size(), 20001u);
}

// Elements that start at the same time keep the order of the text, so that writing what was
// read and reading it again gives the same text.
TEST(ZoneText, ElementsStartingTogetherKeepTheirOrder) {
  // Pairs that start together, in descending years, so that the elements must be sorted.
  std::string body = "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Together\r\n";
  for (int i = 0; i < 60; ++i) {
    const bool daylight = (i % 2 == 0) == ((i / 2) % 3 == 0);
    body += std::string("BEGIN:") + (daylight ? "DAYLIGHT" : "STANDARD") + "\r\nDTSTART:" +
            std::to_string(2030 - i / 2) + "0101T000000\r\nTZNAME:n" + std::to_string(i) + "\r\nEND:" +
            (daylight ? "DAYLIGHT" : "STANDARD") + "\r\n";
  }
  body += "END:VTIMEZONE\r\nEND:VCALENDAR\r\n";
  CICalendar first;
  ASSERT_TRUE(iCalTest::ParseText(first, body));
  const std::string written = iCalTest::Written(first);
  for (int i = 0; i < 60; i += 2)  // of each pair the first in the text comes first
    EXPECT_LT(written.find("TZNAME:n" + std::to_string(i) + "\r\n"), written.find("TZNAME:n" + std::to_string(i + 1) + "\r\n"));
  CICalendar second;
  ASSERT_TRUE(iCalTest::ParseText(second, written));
  EXPECT_EQ(iCalTest::Written(second), written);
}

// Many dense elements, or many rules in one element, cannot make one zone hold more than a
// bounded number of onsets.
TEST_F(ZoneFixture, HostileZonesStayWithinTheirBudget) {
  std::string body = "TZID:Dense\r\n";
  for (int i = 0; i < 300; ++i)
    body += "BEGIN:DAYLIGHT\r\nDTSTART:19000101T0000" + std::to_string(10 + i % 50) +
            "\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=SECONDLY\r\nEND:DAYLIGHT\r\n";
  CICalendarVTimezone& dense = Load(body);
  EXPECT_NE(OffsetAt(dense, At(2024, 6, 1, 0, 0, 0)), "none");
  std::size_t total = 0;
  for (const auto& element : dense.GetEmbeddedComponents())
    total += static_cast<CICalendarVTimezoneElement&>(*element).GetOnsets().size();
  EXPECT_LE(total, 220000u);

  std::string rules = "TZID:Rules\r\nBEGIN:STANDARD\r\nDTSTART:19000101T000000\r\nTZOFFSETTO:+0100\r\n";
  for (int i = 0; i < 200; ++i) rules += "RRULE:FREQ=MINUTELY;BYSECOND=" + std::to_string(i % 60) + "\r\n";
  rules += "END:STANDARD\r\n";
  CICalendarVTimezone& many = Load(rules);
  EXPECT_EQ(OffsetAt(many, At(2024, 6, 1, 0, 0, 0)), "3600");
  EXPECT_LE(static_cast<CICalendarVTimezoneElement&>(*many.GetEmbeddedComponents()[0]).GetOnsets().size(), 20001u);
}

// What one zone's elements cache, onsets and rule instances together.
std::size_t CachedBy(const CICalendarVTimezone& zone) {
  std::size_t count = 0;
  for (const auto& element : zone.GetEmbeddedComponents())
    count += static_cast<const CICalendarVTimezoneElement&>(*element).GetCachedCount();
  return count;
}

// The process-wide count takes in everything a lookup caches: the onsets and the instances
// the element's rules keep for the same expansion.
TEST_F(ZoneFixture, TheProcessCountTakesInTheRulesCaches) {
  CICalendarVTimezone& zone = Load(kUsLike);
  const std::size_t before = CICalendarVTimezoneElement::GetCachedOnsetTotal();
  EXPECT_EQ(OffsetAt(zone, At(2024, 7, 1, 12, 0, 0)), "7200");
  std::size_t expected = 0;
  for (const auto& component : zone.GetEmbeddedComponents()) {
    const auto& element = static_cast<const CICalendarVTimezoneElement&>(*component);
    std::size_t mine = element.GetOnsets().size();
    for (const auto& rule : element.GetRecurrenceSet().GetRules()) mine += rule.GetCachedInstances().size();
    EXPECT_GT(mine, element.GetOnsets().size());
    EXPECT_EQ(element.GetCachedCount(), mine);
    expected += mine;
  }
  EXPECT_EQ(CICalendarVTimezoneElement::GetCachedOnsetTotal() - before, expected);
  // Freed caches are given back, and the zone expands again when asked.
  zone.ReleaseCaches();
  EXPECT_EQ(CICalendarVTimezoneElement::GetCachedOnsetTotal(), before);
  EXPECT_EQ(OffsetAt(zone, At(2024, 12, 1, 12, 0, 0)), "3600");
}

// Many zones, each within its own budget, cannot together make the process cache more than
// its limit (plus what the zone being looked up needs): the store keeps its zones for ever,
// and a calendar may bring thousands. Past the limit the zones used least recently give
// their caches up, and the answers stay right. N zones and 4N zones leave the same amount.
TEST_F(ZoneFixture, AllZonesTogetherStayWithinTheProcessLimit) {
  const std::size_t saved = CICalendarVTimezone::GetProcessOnsetLimit();
  const std::size_t limit = 1000;
  CICalendarVTimezone::SetProcessOnsetLimit(limit);
  std::vector<std::size_t> left;
  for (int zones : {5, 20}) {
    std::size_t most = 0;
    for (int i = 0; i < zones; ++i) {
      CICalendarVTimezone& zone = Load("TZID:Daily" + std::to_string(zones) + "-" + std::to_string(i) +
                                       "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0200\r\n"
                                       "TZOFFSETTO:+0100\r\nRRULE:FREQ=DAILY\r\nEND:STANDARD\r\n"
                                       "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\n"
                                       "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n");
      EXPECT_EQ(OffsetAt(zone, At(2024, 3, 31, 12, 0, 0)), "7200");
      const std::size_t total = CICalendarVTimezoneElement::GetCachedOnsetTotal();
      EXPECT_LE(total, limit + CachedBy(zone));
      most = std::max(most, total);
    }
    left.push_back(most);
  }
  CICalendarVTimezone::SetProcessOnsetLimit(saved);
  EXPECT_LT(left[1], 2 * left[0]);
  // A destroyed zone gives its share back.
  std::size_t share = 0;
  for (const auto& calendar : mLoaded)
    share += CachedBy(static_cast<CICalendarVTimezone&>(*calendar->GetVTimezones().begin()->second));
  const std::size_t before = CICalendarVTimezoneElement::GetCachedOnsetTotal();
  mLoaded.clear();
  EXPECT_EQ(CICalendarVTimezoneElement::GetCachedOnsetTotal(), before - share);
}

// A zone first used after the limit was reached still expands what it needs: a Berlin-like
// zone converts 2024-07-01 12:00 at +2, whether looked up directly or through the store.
TEST_F(ZoneFixture, AZoneUsedAfterTheLimitWasReachedIsRight) {
  const std::size_t saved = CICalendarVTimezone::GetProcessOnsetLimit();
  CICalendarVTimezone::SetProcessOnsetLimit(1000);
  CICalendarVTimezone& filler = Load("TZID:Filler\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                     "TZOFFSETTO:+0100\r\nRRULE:FREQ=DAILY\r\nEND:STANDARD\r\n");
  EXPECT_EQ(OffsetAt(filler, At(9999, 6, 1, 0, 0, 0)), "3600");
  ASSERT_GE(CICalendarVTimezoneElement::GetCachedOnsetTotal(), 1000u);
  CICalendarVTimezone& berlin = Load(std::string(kUsLike).replace(5, 9, "Limit/Berlin"));
  EXPECT_EQ(OffsetAt(berlin, At(2024, 7, 1, 12, 0, 0)), "7200");
  EXPECT_EQ(OffsetAt(berlin, At(2024, 12, 1, 12, 0, 0)), "3600");
  // The filler, used least recently, gave its caches up.
  EXPECT_EQ(CachedBy(filler), 0u);
  ASSERT_NE(CICalendar::FindStoredTimezone("Limit/Berlin"), nullptr);
  EXPECT_EQ(OffsetAt(filler, At(9999, 6, 1, 0, 0, 0)), "3600");
  CICalendarDateTime summer(2024, 7, 1, 12, 0, 0, CICalendarTimezone(false, "Limit/Berlin"));
  EXPECT_EQ(summer.GetPosixTime(), CICalendarDateTime(2024, 7, 1, 10, 0, 0, CICalendarTimezone(true)).GetPosixTime());
  CICalendarVTimezone::SetProcessOnsetLimit(saved);
}

// Lookups in later and later years extend the onsets from where they ended, so their cost
// grows with the years, not with the years squared; the onsets are those of one expansion up
// to the last year.
TEST_F(ZoneFixture, LookupsInRisingYearsExtendTheOnsets) {
  // Processor time of this thread, the best of several runs: wall time on a loaded machine
  // measures the other work as much as this.
  const auto fastest = [this](int years) {
    return iCalTest::BestThreadSeconds([&] {
      CICalendarVTimezone& zone = Load(kUsLike);
      for (int y = 1971; y < 1971 + years; ++y) {
        for (int month = 1; month <= 12; ++month)
          EXPECT_EQ(OffsetAt(zone, At(y, month, 15, 12, 0, 0)), month >= 4 && month <= 10 ? "7200" : "3600");
      }
    });
  };
  const double small = fastest(500);
  const double large = fastest(2000);
  EXPECT_LT(large, 8 * small) << small << " s for 500 years, " << large << " s for 2000";

  CICalendarVTimezone& stepwise = Load(kUsLike);
  for (int y = 1971; y < 2100; y += 7) OffsetAt(stepwise, At(y, 7, 1, 12, 0, 0));
  CICalendarVTimezone& once = Load(kUsLike);
  OffsetAt(once, At(2097, 7, 1, 12, 0, 0));
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& a = static_cast<const CICalendarVTimezoneElement&>(*stepwise.GetEmbeddedComponents()[i]);
    const auto& b = static_cast<const CICalendarVTimezoneElement&>(*once.GetEmbeddedComponents()[i]);
    EXPECT_EQ(a.GetExpandedUntil().GetText(), "20980101T000000");
    ASSERT_EQ(a.GetOnsets().size(), b.GetOnsets().size());
    for (std::size_t k = 0; k < a.GetOnsets().size(); ++k) EXPECT_EQ(a.GetOnsets()[k].GetText(), b.GetOnsets()[k].GetText());
  }
}

// The shape met in stored calendars: events whose DTSTART and DTEND are in two different zones,
// in rising years. Every event compares its end with its start through both zones; a read of
// N events must cost about N, not N squared (each new year used to expand both zones again
// from their start).
TEST(ZoneStore, EventsInRisingYearsReadInLinearTime) {
  const auto calendarOf = [](int events, const std::string& tag) {
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (const char* zone : {"A", "B"}) {
      text += "BEGIN:VTIMEZONE\r\n" + std::string(kUsLike).replace(5, 9, "Rising/" + tag + zone) +
              "END:VTIMEZONE\r\n";
    }
    for (int i = 0; i < events; ++i) {
      const std::string year = std::to_string(1971 + i);
      text += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART;TZID=Rising/" + tag + "A:" + year +
              "0701T120000\r\nDTEND;TZID=Rising/" + tag + "B:" + year + "0701T130000\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
  };
  // The first read stores the zones; the read after it converts through them. Each run has
  // zones of its own: zones whose onsets a run before extended would spare the work measured.
  int run = 0;
  const auto twoReads = [&](int events) {
    return iCalTest::BestThreadSeconds([&] {
      const std::string text = calendarOf(events, std::to_string(events) + "-" + std::to_string(++run));
      CICalendar first;
      EXPECT_TRUE(iCalTest::ParseText(first, text));
      CICalendar second;
      EXPECT_TRUE(iCalTest::ParseText(second, text));
      EXPECT_EQ(second.GetVEvents().size(), static_cast<std::size_t>(events));
    });
  };
  const double small = twoReads(500);
  const double large = twoReads(2000);
  EXPECT_LT(large, 8 * small) << small << " s for 500 events, " << large << " s for 2000";
}
