// The property store every component shares: typed reading of the first property of a name,
// gathering of recurrence rules and dates, adding, removing, taking and writing properties.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDuration.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriod.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarRecurrenceSet.h"
#include "ComponentTestSupport.h"

using namespace iCal;
using comptest::Prop;

namespace {

// A bare component: every test here adds its properties by hand.
std::unique_ptr<CICalendarVJournal> Bare() { return std::make_unique<CICalendarVJournal>(0); }

// Only the property lines are written, each ending in CRLF, with no BEGIN or END lines.
std::string Lines(CICalendarComponentBase& object) {
  std::ostringstream out;
  object.GenerateProperties(out);
  return out.str();
}

}  // namespace

TEST(ComponentBaseTest, TypedReadingTakesOnlyTheFirstPropertyOfTheName) {
  auto c = Bare();
  // The first DTSTART holds TEXT, so typed reads look at it alone and ignore the later date-time.
  c->AddProperty(Prop("DTSTART;VALUE=TEXT:tomorrow"));
  c->AddProperty(Prop("DTSTART:20240105T100000Z"));
  // Preset so that a failed read can be seen to leave the target as it was.
  CICalendarDateTime dt(2000, 1, 1);
  EXPECT_FALSE(c->GetPropertyValue("DTSTART", dt));
  EXPECT_EQ("20000101", dt.GetText());  // untouched

  // Preset value, overwritten only when the read succeeds.
  std::string text = "kept";
  EXPECT_TRUE(c->GetPropertyValue("DTSTART", text));
  EXPECT_EQ("tomorrow", text);
}

// One row per value type: the line to add and, for each read target, whether reading it succeeds.
struct TypedCase {
  const char* line;
  bool period, duration, dateTime, text, integer, utcOffset;
};

TEST(ComponentBaseTest, EachTargetMatchesOnlyItsValueClass) {
  // DATE and DATE-TIME both read as a date-time. TEXT, CAL-ADDRESS and URI all read as text.
  // BOOLEAN matches no target.
  const TypedCase cases[] = {
      {"X-P;VALUE=PERIOD:20240101T000000Z/PT1H", true, false, false, false, false, false},
      {"X-P;VALUE=DURATION:PT1H", false, true, false, false, false, false},
      {"X-P;VALUE=DATE-TIME:20240101T000000", false, false, true, false, false, false},
      {"X-P;VALUE=DATE:20240101", false, false, true, false, false, false},
      {"X-P:some text", false, false, false, true, false, false},
      {"X-P;VALUE=CAL-ADDRESS:mailto:a@b", false, false, false, true, false, false},
      {"X-P;VALUE=URI:http://x", false, false, false, true, false, false},
      {"X-P;VALUE=BOOLEAN:TRUE", false, false, false, false, false, false},  // a raw dummy value
      {"X-P;VALUE=INTEGER:42", false, false, false, false, true, false},
      {"X-P;VALUE=UTC-OFFSET:+0130", false, false, false, false, false, true},
  };
  for (const auto& tc : cases) {
    // Names the line in the message of any failure inside this iteration.
    SCOPED_TRACE(tc.line);
    auto c = Bare();
    c->AddProperty(Prop(tc.line));
    CICalendarPeriod period;
    CICalendarDuration duration;
    CICalendarDateTime dateTime;
    std::string text;
    int32_t number = 0;
    EXPECT_EQ(tc.period, c->GetPropertyValue("X-P", period));
    EXPECT_EQ(tc.duration, c->GetPropertyValue("X-P", duration));
    EXPECT_EQ(tc.dateTime, c->GetPropertyValue("X-P", dateTime));
    EXPECT_EQ(tc.text, c->GetPropertyValue("X-P", text));
    // The int32 target succeeds only when the type word passed matches the class of the value
    // held.
    EXPECT_EQ(tc.integer, c->GetPropertyValue("X-P", number, eValueInteger));
    EXPECT_EQ(tc.utcOffset, c->GetPropertyValue("X-P", number, eValueUTCOffset));
    // Any other type word gives false whatever the property holds.
    EXPECT_FALSE(c->GetPropertyValue("X-P", number, eValueText));
    EXPECT_FALSE(c->GetPropertyValue("X-P", number, eValueDuration));
  }
}

TEST(ComponentBaseTest, CopiedValuesCarryEveryField) {
  auto c = Bare();
  c->AddProperty(Prop("X-OFF;VALUE=UTC-OFFSET:-0130"));
  c->AddProperty(Prop("X-NUM;VALUE=INTEGER:-7"));
  // The raw text uses the escapes \, for a comma and \n for a newline, which reading undoes.
  c->AddProperty(Prop("X-TXT:a\\,b\\nc"));
  c->AddProperty(Prop("DTSTART;TZID=Asia/Tokyo:20240105T100000"));
  c->AddProperty(Prop("DURATION:-P1W"));
  int32_t n = 0;
  ASSERT_TRUE(c->GetPropertyValue("X-OFF", n, eValueUTCOffset));
  // The offset is read in seconds: -0130 gives -(1*3600 + 30*60) = -5400.
  EXPECT_EQ(-5400, n);
  ASSERT_TRUE(c->GetPropertyValue("X-NUM", n, eValueInteger));
  EXPECT_EQ(-7, n);
  std::string text;
  ASSERT_TRUE(c->GetPropertyValue("X-TXT", text));
  EXPECT_EQ("a,b\nc", text);  // unescaped
  CICalendarDateTime dt;
  ASSERT_TRUE(c->GetPropertyValue("DTSTART", dt));
  // The TZID parameter ends up in the date-time's zone, while the text keeps the local time with
  // no Z.
  EXPECT_EQ("Asia/Tokyo", dt.mTimezone.mTZID);
  EXPECT_EQ("20240105T100000", dt.GetText());
  CICalendarDuration d;
  ASSERT_TRUE(c->GetPropertyValue("DURATION", d));
  // -P1W reads as a backward duration of one week.
  EXPECT_FALSE(d.mForward);
  EXPECT_EQ(1u, d.mWeeks);
}

TEST(ComponentBaseTest, NamesAreCaseSensitive) {
  auto c = Bare();
  c->AddProperty(Prop("SUMMARY:x"));
  std::string text;
  // Names are matched exactly, so a mixed- or lower-case name misses for reading, testing and
  // removing alike.
  EXPECT_FALSE(c->GetPropertyValue("Summary", text));
  EXPECT_FALSE(c->HasProperty("summary"));
  c->RemoveProperties("summary");
  EXPECT_TRUE(c->HasProperty("SUMMARY"));
}

TEST(ComponentBaseTest, PropertiesAreWrittenByNameThenOrderOfAdding) {
  auto c = Bare();
  for (const char* line : {"UID:1", "SUMMARY:s", "ATTENDEE:mailto:b@x", "DTSTART:20240105",
                           "CATEGORIES:a,b", "ATTENDEE:mailto:a@x", "X:1", "XA:2"})
    c->AddProperty(Prop(line));
  // Sorted byte-wise by name (X before XA). Properties with the same name keep the order of adding
  // (b@x before a@x). A date-only DTSTART gets VALUE=DATE.
  EXPECT_EQ(comptest::Crlf({"ATTENDEE:mailto:b@x", "ATTENDEE:mailto:a@x", "CATEGORIES:a,b",
                            "DTSTART;VALUE=DATE:20240105", "SUMMARY:s", "UID:1", "X:1", "XA:2"}),
            Lines(*c));
}

TEST(ComponentBaseTest, RemovePropertiesRemovesEveryOneOfTheName) {
  auto c = Bare();
  c->AddProperty(Prop("ATTENDEE:mailto:a@x"));
  c->AddProperty(Prop("ATTENDEE:mailto:b@x"));
  c->AddProperty(Prop("ATTENDEEX:1"));
  // Only the exact name is removed, so ATTENDEEX survives.
  c->RemoveProperties("ATTENDEE");
  // Removing a name that is not held changes nothing.
  c->RemoveProperties("NOT-THERE");
  EXPECT_EQ(comptest::Crlf({"ATTENDEEX:1"}), Lines(*c));
}

TEST(ComponentBaseTest, TakeTextPropertyRemovesOnlyOnSuccess) {
  auto c = Bare();
  c->AddProperty(Prop("X-A;VALUE=INTEGER:3"));
  c->AddProperty(Prop("X-A:text"));
  std::string out = "before";
  // Only the first X-A is looked at, and it is an INTEGER. The call fails, leaves out as it was
  // and removes nothing.
  EXPECT_FALSE(c->TakeTextProperty("X-A", out));
  EXPECT_EQ("before", out);
  EXPECT_EQ(2u, c->GetProperties().count("X-A"));

  c->AddProperty(Prop("X-B:one"));
  c->AddProperty(Prop("X-B:two"));
  // The first X-B is text, so its text is returned and both X-B properties are removed.
  EXPECT_TRUE(c->TakeTextProperty("X-B", out));
  EXPECT_EQ("one", out);
  EXPECT_FALSE(c->HasProperty("X-B"));
}

TEST(ComponentBaseTest, GenerateTextPropertyWritesOneEscapedLine) {
  std::ostringstream out;
  CICalendarComponentBase::GenerateTextProperty(out, "X-E", "");
  // Commas, semicolons and newlines are escaped. An empty text gives a bare name and colon.
  CICalendarComponentBase::GenerateTextProperty(out, "X-T", "a,b;c\nd");
  CICalendarComponentBase::GenerateTextProperty(out, "DTSTART", "x");  // not TEXT by default
  // DTSTART gets an explicit VALUE=TEXT, while the X- names are written without a VALUE parameter.
  EXPECT_EQ("X-E:\r\nX-T:a\\,b\\;c\\nd\r\nDTSTART;VALUE=TEXT:x\r\n", out.str());
}

TEST(ComponentBaseTest, RecurrenceRulesGoToTheListTheFlagChooses) {
  auto c = Bare();
  c->AddProperty(Prop("RRULE:FREQ=DAILY;COUNT=3"));
  c->AddProperty(Prop("RRULE;VALUE=TEXT:FREQ=WEEKLY"));  // not a rule value: skipped
  c->AddProperty(Prop("RRULE:FREQ=MONTHLY"));
  CICalendarRecurrenceSet set;
  // True fills the rule list and false the exclusion list. The TEXT-valued RRULE is skipped.
  EXPECT_TRUE(c->GetRecurrenceRules("RRULE", set, true));
  EXPECT_EQ(2u, set.GetRules().size());
  EXPECT_TRUE(set.GetExrules().empty());
  // Rules are appended, so reading the same two rules with false adds them to the exclusions.
  EXPECT_TRUE(c->GetRecurrenceRules("RRULE", set, false));
  EXPECT_EQ(2u, set.GetExrules().size());
  // There is no EXRULE property, so the result is false.
  EXPECT_FALSE(c->GetRecurrenceRules("EXRULE", set, true));

  auto d = Bare();
  d->AddProperty(Prop("RRULE;VALUE=TEXT:FREQ=WEEKLY"));
  CICalendarRecurrenceSet empty;
  // The return reports that a property of the name is held, not that a rule was added.
  EXPECT_TRUE(d->GetRecurrenceRules("RRULE", empty, true));  // held, nothing appended
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(ComponentBaseTest, RecurrenceDatesTakeTheZoneAndPeriodStarts) {
  auto c = Bare();
  CICalendarProperty rdate = Prop("RDATE;TZID=Europe/Paris:20240105T100000,20240106T100000");
  // An RDATE with several dates parses into a multi-value, to which a period is appended next.
  auto* list = dynamic_cast<CICalendarMultiValue*>(rdate.GetValue());
  ASSERT_NE(nullptr, list);
  auto period = std::make_unique<CICalendarPeriodValue>();
  period->Parse("20240107T100000Z/PT1H");
  list->AddValue(std::move(period));
  c->AddProperty(rdate);

  CICalendarRecurrenceSet set;
  // The property's TZID is applied to the plain dates. The period gives its start, which stays in
  // UTC with no TZID, and the period list is left empty.
  ASSERT_TRUE(c->GetRecurrenceDates("RDATE", set, true));
  ASSERT_EQ(3u, set.GetDates().size());
  EXPECT_EQ("Europe/Paris", set.GetDates()[0].mTimezone.mTZID);
  EXPECT_EQ("Europe/Paris", set.GetDates()[1].mTimezone.mTZID);
  EXPECT_EQ("20240107T100000Z", set.GetDates()[2].GetText());
  EXPECT_TRUE(set.GetDates()[2].IsUTC());
  EXPECT_TRUE(set.GetDates()[2].mTimezone.mTZID.empty());
  EXPECT_TRUE(set.GetPeriods().empty());
  EXPECT_TRUE(set.GetExdates().empty());
  // The stored values keep the zone.
  const auto* stored = dynamic_cast<const CICalendarDateTimeValue*>(
      dynamic_cast<const CICalendarMultiValue*>(c->GetProperties().find("RDATE")->second.GetValue())
          ->GetValues()[0]
          .get());
  EXPECT_EQ("Europe/Paris", stored->GetValue().mTimezone.mTZID);
}

TEST(ComponentBaseTest, AnEmptyZoneParameterLeavesTheZonesAsParsed) {
  auto c = Bare();
  CICalendarProperty exdate = Prop("EXDATE:20240105T100000Z,20240106T100000");
  // A TZID parameter with no values.
  exdate.AddAttribute(CICalendarAttribute("TZID", std::vector<std::string>{}));
  c->AddProperty(exdate);
  c->AddProperty(Prop("EXDATE;VALUE=TEXT:not a list"));  // holds a list of texts: skipped
  CICalendarRecurrenceSet set;
  // The empty TZID changes nothing: the first date stays UTC and the second floating. The
  // TEXT-valued EXDATE is skipped.
  ASSERT_TRUE(c->GetRecurrenceDates("EXDATE", set, false));
  ASSERT_EQ(2u, set.GetExdates().size());
  EXPECT_TRUE(set.GetExdates()[0].IsUTC());
  EXPECT_TRUE(set.GetExdates()[1].IsFloating());
  // The component has no RDATE, so the result is false.
  EXPECT_FALSE(c->GetRecurrenceDates("RDATE", set, true));
}

TEST(ComponentBaseTest, CopyIsDeep) {
  auto c = Bare();
  c->AddProperty(Prop("SUMMARY:one"));
  // Clone copies the properties, so later removal from the original does not reach the copy.
  auto copy = c->Clone();
  c->RemoveProperties("SUMMARY");
  std::string text;
  EXPECT_TRUE(copy->GetPropertyValue("SUMMARY", text));
  EXPECT_EQ("one", text);
}

namespace {

// Value classes of a caller's: typed reads, the TZIDs a component uses and the written line
// must treat them by their class, as for the library's own classes.
class UpperText : public CICalendarTextValue {
 public:
  explicit UpperText(const std::string& text) : CICalendarTextValue(text) {}
  // Only writing is overridden, so reading still yields the held text without the prefix.
  void Generate(std::ostream& os) const override { os << "UPPER " << GetValue(); }
};

class ZonedStamp : public CICalendarDateTimeValue {
 public:
  // A fixed date-time in a zone that is not UTC, so its TZID can be collected.
  ZonedStamp() : CICalendarDateTimeValue(CICalendarDateTime(2024, 1, 2, 3, 4, 5, CICalendarTimezone(false, "Own/Zone"))) {}
};

// Says TEXT but is no text value.
class TextLookalike : public CICalendarValue {
 public:
  std::unique_ptr<CICalendarValue> Clone() const override { return std::make_unique<TextLookalike>(*this); }
  // Reports the TEXT type without being a text value class.
  CICalendarValueType GetValueType() const override { return eValueText; }
  void Parse(const std::string&) override {}
  void Generate(std::ostream& os) const override { os << "lookalike"; }
};

}  // namespace

// Reads go by the value's class: the subclass of the text value reads as text, while the lookalike
// does not, despite its TEXT type.
TEST(ComponentBaseTest, ValueClassesOfCallersAreReadAndWrittenByTheirClass) {
  auto c = Bare();
  c->AddProperty(CICalendarProperty("X-UPPER", std::make_unique<UpperText>("shout")));
  c->AddProperty(CICalendarProperty("X-STAMP", std::make_unique<ZonedStamp>()));
  c->AddProperty(CICalendarProperty("X-LOOK", std::make_unique<TextLookalike>()));

  std::string text;
  EXPECT_TRUE(c->GetPropertyValue("X-UPPER", text));
  EXPECT_EQ("shout", text);
  EXPECT_FALSE(c->GetPropertyValue("X-LOOK", text));
  CICalendarDateTime dt;
  EXPECT_TRUE(c->GetPropertyValue("X-STAMP", dt));
  EXPECT_EQ("20240102T030405", dt.GetText());

  std::set<std::string> tzids;
  c->CollectTZIDs(tzids);
  // Only the stamp contributes a TZID; the text values give none.
  EXPECT_EQ(std::set<std::string>{"Own/Zone"}, tzids);

  // Each line is written by its value's own Generate. The stamp gets an explicit VALUE=DATE-TIME,
  // while the two text-typed values are written bare.
  EXPECT_EQ("X-LOOK:lookalike\r\nX-STAMP;VALUE=DATE-TIME:20240102T030405\r\nX-UPPER:UPPER shout\r\n", Lines(*c));
}
