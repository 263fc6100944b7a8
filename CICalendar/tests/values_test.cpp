/*
 * Checks how property lines become typed value objects and how those values are written back. Each
 * test parses a line through `CICalendarProperty`, or builds a value directly. It then compares
 * the value's dynamic class, its reported value type, its parsed fields and the text it writes
 * back. `Parsed` and `As` are the shared helpers: one parses a line and records a failure, the
 * other downcasts the held value. A global object parses a line during static initialisation, and
 * a test later checks its result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include "CICalendar/CICalendarDateTimeValue.h"
#include "CICalendar/CICalendarDummyValue.h"
#include "CICalendar/CICalendarDurationValue.h"
#include "CICalendar/CICalendarIntegerValue.h"
#include "CICalendar/CICalendarMultiValue.h"
#include "CICalendar/CICalendarPeriodValue.h"
#include "CICalendar/CICalendarPlainTextValue.h"
#include "CICalendar/CICalendarProperty.h"
#include "CICalendar/CICalendarRecurrenceValue.h"
#include "CICalendar/CICalendarUTCOffsetValue.h"

using namespace iCal;

namespace {

// Parse failure is recorded with a non-fatal expectation, so the property is still returned and
// the calling test goes on reporting its own mismatches.
CICalendarProperty Parsed(const std::string& line) {
  CICalendarProperty p;
  EXPECT_TRUE(p.Parse(line)) << line;
  return p;
}

// Downcasts the property's value to T; on a mismatch the message names the dynamic class actually
// held, or "nothing" when the property has no value.
template <class T>
const T& As(const CICalendarProperty& p) {
  const T* value = dynamic_cast<const T*>(p.GetValue());
  EXPECT_NE(value, nullptr) << p.GetName() << " holds " << (p.GetValue() ? typeid(*p.GetValue()).name() : "nothing");
  // gtest's ASSERT macros only work in functions returning void, and no reference can be formed
  // from a null pointer, so the test binary stops here instead.
  if (value == nullptr) std::abort();  // the expectation above has reported it
  return *value;
}

// Parsing a property before main() starts: the tables must not depend on the order in which
// the statics of different files are constructed.
struct EarlyParse {
  // Runs while this file's statics are constructed, before main; `ok` becomes true only if the
  // parse succeeds and the line is written back unchanged with its CRLF.
  EarlyParse() {
    CICalendarProperty p;
    ok = p.Parse("DTSTART;VALUE=DATE:20240101") && p.GetText() == "DTSTART;VALUE=DATE:20240101\r\n";
  }
  bool ok = false;
};
EarlyParse gEarlyParse;

}  // namespace

TEST(ValueTables, BuiltOnFirstUseEvenDuringStaticInitialisation) {
  EXPECT_TRUE(gEarlyParse.ok);
  // These counts pin the table sizes, so adding or removing a property name, value type or
  // multi-valued name must update them.
  EXPECT_EQ(CICalendarProperty::DefaultValueTypes().size(), 49u);
  EXPECT_EQ(CICalendarProperty::ValueTypeByName().size(), 14u);
  EXPECT_EQ(CICalendarProperty::ValueTypeByName().count("FLOAT"), 1u);
  EXPECT_EQ(CICalendarProperty::ValueTypeNames().at(eValueGeo), "FLOAT");
  EXPECT_EQ(CICalendarProperty::MultiValued().size(), 5u);
}

TEST(ValueFactory, MakesTheClassOfEachType) {
  // `reported` may differ from `type`: type 3 builds a date-time value that reports 4, and the
  // out-of-range numbers 99 and -1 give dummies that report the number they were asked for.
  struct Case {
    int type;
    const std::type_info& cls;
    int reported;  // GetValueType of the new value
  } cases[] = {
      {0, typeid(CICalendarDummyValue), 0},        {1, typeid(CICalendarDummyValue), 1},
      {2, typeid(CICalendarCalAddressValue), 2},   {3, typeid(CICalendarDateTimeValue), 4},
      {4, typeid(CICalendarDateTimeValue), 4},     {5, typeid(CICalendarDurationValue), 5},
      {6, typeid(CICalendarDummyValue), 6},        {7, typeid(CICalendarDummyValue), 7},
      {8, typeid(CICalendarIntegerValue), 8},      {9, typeid(CICalendarPeriodValue), 9},
      {10, typeid(CICalendarRecurrenceValue), 10}, {11, typeid(CICalendarTextValue), 11},
      {12, typeid(CICalendarDummyValue), 12},      {13, typeid(CICalendarURIValue), 13},
      {14, typeid(CICalendarUTCOffsetValue), 14},  {99, typeid(CICalendarDummyValue), 99},
      {-1, typeid(CICalendarDummyValue), -1},
  };
  for (const auto& c : cases) {
    // Plain integers are cast to the enum so that values outside its named range can reach the
    // factory.
    const auto value = CICalendarValue::Create(static_cast<CICalendarValueType>(c.type));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(typeid(*value), c.cls) << c.type;
    EXPECT_EQ(value->GetValueType(), c.reported) << c.type;
    // Clone must keep the dynamic class, not just the base type.
    EXPECT_EQ(typeid(*value->Clone()), c.cls) << c.type;
  }
}

// Rules are values of their own from the first property read, so RRULE and EXRULE can be
// expanded without any set-up, and their text survives a read and a write.
TEST(ValueFactory, RulesAreRecurrenceValues) {
  CICalendarProperty rule = Parsed("RRULE:FREQ=DAILY;COUNT=3");
  EXPECT_EQ(typeid(*rule.GetValue()), typeid(CICalendarRecurrenceValue));
  EXPECT_EQ(rule.GetText(), "RRULE:FREQ=DAILY;COUNT=3\r\n");
  EXPECT_EQ(typeid(*CICalendarValue::Create(eValueRecur)), typeid(CICalendarRecurrenceValue));
}

TEST(ValueClasses, DateTimes) {
  const CICalendarProperty date = Parsed("DTSTART;VALUE=DATE:20240101");
  EXPECT_TRUE(As<CICalendarDateTimeValue>(date).GetValue().mDateOnly);
  EXPECT_EQ(date.GetValue()->GetValueType(), eValueDate);

  // With no VALUE parameter, a date without a time part still reports the DATE type.
  const CICalendarProperty bare = Parsed("DTSTART:20240101");
  EXPECT_EQ(bare.GetValue()->GetValueType(), eValueDate);

  const CICalendarProperty berlin = Parsed("DTSTART;TZID=Europe/Berlin:20240101T090000");
  EXPECT_EQ(As<CICalendarDateTimeValue>(berlin).GetValue().mTimezone.mTZID, "Europe/Berlin");
  // Of several parameters of one name, the first one in the line counts.
  const CICalendarProperty twice = Parsed("DTSTART;TZID=Europe/Berlin;TZID=Asia/Tokyo:20240101T090000");
  EXPECT_EQ(As<CICalendarDateTimeValue>(twice).GetValue().mTimezone.mTZID, "Europe/Berlin");
  // The first-wins rule holds for VALUE too: TEXT is kept, not INTEGER.
  EXPECT_EQ(Parsed("X-N;VALUE=TEXT;VALUE=INTEGER:5").GetValue()->GetValueType(), eValueText);
  EXPECT_FALSE(As<CICalendarDateTimeValue>(berlin).GetValue().mTimezone.mUTC);

  const CICalendarProperty utc = Parsed("DTSTART:20240101T090000Z");
  EXPECT_TRUE(As<CICalendarDateTimeValue>(utc).GetValue().mTimezone.mUTC);
  EXPECT_TRUE(As<CICalendarDateTimeValue>(utc).GetValue().mTimezone.mTZID.empty());

  // A DATE value and the members of lists carry no TZID at this level.
  const CICalendarProperty dateWithZone = Parsed("DTSTART;VALUE=DATE;TZID=Europe/Berlin:20240101");
  // With VALUE=DATE, a TZID parameter is ignored.
  EXPECT_TRUE(As<CICalendarDateTimeValue>(dateWithZone).GetValue().mTimezone.mTZID.empty());
  const CICalendarProperty rdate = Parsed("RDATE;TZID=Europe/Berlin:20240101T090000,20240102T090000");
  const auto& list = As<CICalendarMultiValue>(rdate);
  ASSERT_EQ(list.GetValues().size(), 2u);
  // The reference cast throws std::bad_cast if the list member is not a date-time.
  EXPECT_TRUE(dynamic_cast<const CICalendarDateTimeValue&>(*list.GetValues()[0]).GetValue().mTimezone.mTZID.empty());
  // The first TZID parameter decides.
  const CICalendarProperty two = Parsed("DUE;TZID=A;TZID=B:20240101T090000");
  EXPECT_EQ(As<CICalendarDateTimeValue>(two).GetValue().mTimezone.mTZID, "A");
}

TEST(ValueClasses, PropertyFromDateTime) {
  struct Case {
    const char* name;
    CICalendarDateTime dt;
    const char* written;
  } cases[] = {
      {"DTSTART", CICalendarDateTime(2024, 1, 1, 9, 0, 0, CICalendarTimezone(false, "Europe/Berlin")),
       "DTSTART;TZID=Europe/Berlin:20240101T090000\r\n"},
      {"DTSTART", CICalendarDateTime(2024, 1, 1), "DTSTART;VALUE=DATE:20240101\r\n"},
      {"DTSTAMP", CICalendarDateTime(2024, 1, 1, 9, 0, 0, CICalendarTimezone(true, "Europe/Berlin")),
       "DTSTAMP:20240101T090000Z\r\n"},
      // A name without a default type reads as TEXT, so a date keeps its VALUE word.
      {"X-WHEN", CICalendarDateTime(2024, 1, 1), "X-WHEN;VALUE=DATE:20240101\r\n"},
      {"DTEND", CICalendarDateTime(2024, 1, 1, 9, 0, 0), "DTEND:20240101T090000\r\n"},
  };
  for (auto& c : cases) {
    // The constructor adds VALUE only when the value's type differs from the name's default. A UTC
    // time zone writes a trailing Z and drops its TZID.
    CICalendarProperty p(c.name, c.dt);
    EXPECT_EQ(p.GetText(), c.written);
  }
}

TEST(ValueClasses, Lists) {
  const CICalendarProperty categories = Parsed("CATEGORIES:a,b,c");
  EXPECT_EQ(As<CICalendarMultiValue>(categories).GetValues().size(), 3u);
  EXPECT_EQ(categories.GetValue()->GetValueType(), eValueText);
  EXPECT_EQ(categories.GetValue()->GetText(), "a,b,c");

  struct Case {
    const char* line;
    std::size_t count;
    const char* text;
  } cases[] = {
      {"CATEGORIES:", 1, ""},
      {"CATEGORIES:a,", 2, "a,"},
      {"CATEGORIES:a\\,b", 2, "a,b"},  // a plain split; the lone backslash is dropped
      {"RESOURCES:x;y", 1, "x\\;y"},
      {"EXDATE:20240101T100000Z,20240102T100000Z", 2, "20240101T100000Z,20240102T100000Z"},
      {"RDATE;VALUE=PERIOD:20240101T100000Z/PT1H,20240102T100000Z/20240102T120000Z", 2,
       "20240101T100000Z/PT1H,20240102T100000Z/20240102T120000Z"},
      {"FREEBUSY:20240101T100000Z/PT30M", 1, "20240101T100000Z/PT30M"},
      {"categories:a,b", 0, "a\\,b"},  // names are case-sensitive: a lower-case name is TEXT
  };
  for (const auto& c : cases) {
    const CICalendarProperty p = Parsed(c.line);
    // Text values are not lists, so `As<CICalendarMultiValue>` would abort on them.
    if (c.count == 0) {
      EXPECT_EQ(typeid(*p.GetValue()), typeid(CICalendarTextValue));
    } else {
      EXPECT_EQ(As<CICalendarMultiValue>(p).GetValues().size(), c.count) << c.line;
    }
    EXPECT_EQ(p.GetValue()->GetText(), c.text) << c.line;
  }
  // Copies clone the elements.
  CICalendarProperty copy = categories;
  // Different element pointers show that the copy holds its own elements rather than sharing the
  // original's.
  EXPECT_NE(As<CICalendarMultiValue>(copy).GetValues()[0].get(), As<CICalendarMultiValue>(categories).GetValues()[0].get());
  EXPECT_EQ(copy.GetText(), "CATEGORIES:a,b,c\r\n");
}

TEST(ValueClasses, Integers) {
  // Leading blanks are skipped and reading stops at the first non-digit. Text without digits gives
  // 0, and values past the 32-bit range are clamped to INT32_MAX or INT32_MIN.
  struct Case {
    const char* text;
    int32_t value;
    const char* written;
  } cases[] = {
      {"5", 5, "5"},          {" 42", 42, "42"},       {"-7x", -7, "-7"},
      {"+3", 3, "3"},         {"abc", 0, "0"},         {"", 0, "0"},
      {"2147483647", INT32_MAX, "2147483647"},         {"2147483648", INT32_MAX, "2147483647"},
      {"-2147483648", INT32_MIN, "-2147483648"},       {"-99999999999999999999", INT32_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    CICalendarIntegerValue v;
    v.Parse(c.text);
    EXPECT_EQ(v.GetValue(), c.value) << c.text;
    EXPECT_EQ(v.GetText(), c.written) << c.text;
  }
  EXPECT_EQ(Parsed("X-CUSTOM;VALUE=INTEGER:5").GetValue()->GetValueType(), eValueInteger);
  EXPECT_EQ(Parsed("PRIORITY:1").GetValue()->GetValueType(), eValueInteger);
}

TEST(ValueClasses, UtcOffsets) {
  struct Case {
    const char* text;
    int32_t seconds;
  } parses[] = {
      {"+0530", 19800}, {"+0900", 32400}, {"-0500", -18000}, {"+010203", 3723}, {"-010203", -3723},
      {"+05300", 0},    {"0900", 0},      {"x0100", -3600},  {" 0100", -3600},  {"", 0},
      {"+0a00", 0},     {"+1a00", 3600},  {"+9999", 362340},
      // Each two-byte field is read on its own, with its blanks and sign.
      {"+-130", -1800}, {"+ 1 1", 3660},  {"+01-1", 3540},
  };
  for (const auto& c : parses) {
    CICalendarUTCOffsetValue v;
    // A non-zero start value proves that inputs expected to give 0 overwrite it rather than leave
    // it unchanged.
    v.SetValue(77);
    v.Parse(c.text);
    EXPECT_EQ(v.GetValue(), c.seconds) << c.text;
  }
  struct Out {
    int32_t seconds;
    const char* text;
  } writes[] = {
      {32400, "+0900"}, {-18000, "-0500"}, {19800, "+0530"}, {3723, "+010203"}, {0, "+0000"},
      {-1, "-000001"},  {360000, "+10000"}, {INT32_MIN, "-5965231408"},
  };
  for (const auto& c : writes) EXPECT_EQ(CICalendarUTCOffsetValue(c.seconds).GetText(), c.text) << c.seconds;
  EXPECT_EQ(Parsed("TZOFFSETTO:+0530").GetText(), "TZOFFSETTO:+0530\r\n");
}

TEST(ValueClasses, TextsAndRawTexts) {
  CICalendarProperty text("SUMMARY", std::make_unique<CICalendarTextValue>("one, two\nthree"));
  // Commas and newlines are escaped on writing and unescaped again on reading, as the next parse
  // shows.
  EXPECT_EQ(text.GetText(), "SUMMARY:one\\, two\\nthree\r\n");
  const CICalendarProperty back = Parsed("SUMMARY:one\\, two\\nthree");
  EXPECT_EQ(As<CICalendarTextValue>(back).GetValue(), "one, two\nthree");

  // CAL-ADDRESS, URI and dummies keep the raw text both ways.
  for (const char* line : {"ATTENDEE:mailto:a\\,b@x", "URL:http://x/?a=1,b=2;c", "GEO:1.5;2.5",
                           "DTSTART;TZID=Europe/Berlin;VALUE=TIME:101010"}) {
    CICalendarProperty p = Parsed(line);
    EXPECT_EQ(p.GetText(), std::string(line) + "\r\n");
  }
  // A name without a default type reads as TEXT; another type keeps its word so it reads back.
  EXPECT_EQ(Parsed("X-T;VALUE=BOOLEAN:TRUE\\,").GetText(), "X-T;VALUE=BOOLEAN:TRUE\\,\r\n");
  EXPECT_EQ(Parsed("CONFERENCE;VALUE=URI:tel:+1-555-0100,,,12").GetText(),
            "CONFERENCE;VALUE=URI:tel:+1-555-0100,,,12\r\n");
  // X- names default to TEXT, so an explicit VALUE=TEXT is dropped from the written line.
  EXPECT_EQ(Parsed("X-T;VALUE=TEXT:a\\,b").GetText(), "X-T:a\\,b\r\n");
  const CICalendarProperty time = Parsed("DTSTART;VALUE=TIME;TZID=Europe/Berlin:101010");
  EXPECT_EQ(time.GetValue()->GetValueType(), eValueTime);
  EXPECT_EQ(As<CICalendarDummyValue>(time).GetValue(), "101010");
  EXPECT_EQ(Parsed("GEO:1;2").GetValue()->GetValueType(), eValueGeo);
}

TEST(ValueClasses, DurationsAndPeriods) {
  // The canonical form fills in the zero minutes between hours and seconds.
  EXPECT_EQ(Parsed("DURATION:PT1H5S").GetText(), "DURATION:PT1H0M5S\r\n");
  EXPECT_EQ(Parsed("TRIGGER:-PT15M").GetText(), "TRIGGER:-PT15M\r\n");
  EXPECT_EQ(Parsed("TRIGGER;VALUE=DATE-TIME:20240101T100000Z").GetText(),
            "TRIGGER;VALUE=DATE-TIME:20240101T100000Z\r\n");
  const CICalendarProperty period = Parsed("X-P;VALUE=PERIOD:20240101T100000Z/PT1H");
  const auto& p = As<CICalendarPeriodValue>(period).GetValue();
  EXPECT_TRUE(p.mUseDuration);
  // The end is derived from the start plus the duration: 10:00Z + PT1H = 11:00Z.
  EXPECT_EQ(p.mEnd.GetText(), "20240101T110000Z");
}

// A duration text the reader cannot take in whole goes back as it came; one it reads whole
// is written in the canonical form, as always.
TEST(ValueClasses, DurationTextsTheReaderCannotReadAreKept) {
  struct Case {
    const char* line;
    // 4294967295 is the largest 32-bit unsigned count and is read whole, while one more is kept
    // verbatim. "+PT15M" loses its plus sign, and a zero duration is written as "P".
    const char* written;
  } cases[] = {
      {"TRIGGER:19980403T120000Z", "TRIGGER:19980403T120000Z"},  // absolute, without VALUE
      {"DURATION:PT1W", "DURATION:PT1W"},                        // a week inside the time part
      {"DURATION:P1W2D", "DURATION:P1W2D"},
      {"DURATION:PT5M1H", "DURATION:PT5M1H"},
      {"DURATION:P-1D", "DURATION:P-1D"},
      {"DURATION:pt15m", "DURATION:pt15m"},
      {"DURATION:PT", "DURATION:PT"},
      {"DURATION:P4294967296D", "DURATION:P4294967296D"},
      {"TRIGGER:-PT15M", "TRIGGER:-PT15M"},
      {"TRIGGER:+PT15M", "TRIGGER:PT15M"},
      {"DURATION:PT0S", "DURATION:P"},
      {"DURATION:PT1H5S", "DURATION:PT1H0M5S"},
      {"DURATION:P1DT2H3M4S", "DURATION:P1DT2H3M4S"},
      {"DURATION:P2W", "DURATION:P2W"},
      {"DURATION:P4294967295D", "DURATION:P4294967295D"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.line).GetText(), std::string(c.written) + "\r\n") << c.line;

  // The kept text stands for the duration read from it, in copies too; a duration set since
  // then is written as such.
  CICalendarProperty trigger = Parsed("TRIGGER:19980403T120000Z");
  CICalendarProperty copy(trigger);
  EXPECT_EQ(copy.GetText(), "TRIGGER:19980403T120000Z\r\n");
  // -900 s is minus 15 minutes. Setting a value on the copy discards the kept text there only, as
  // the next two checks show.
  dynamic_cast<CICalendarDurationValue&>(*copy.GetValue()).SetValue(CICalendarDuration(-900));
  EXPECT_EQ(copy.GetText(), "TRIGGER:-PT15M\r\n");
  EXPECT_EQ(trigger.GetText(), "TRIGGER:19980403T120000Z\r\n");
}

TEST(ValueClasses, PropertyCopiesOwnTheirValues) {
  CICalendarProperty original = Parsed("SUMMARY;X=1:hello");
  CICalendarProperty copy(original);
  EXPECT_NE(copy.GetValue(), original.GetValue());
  dynamic_cast<CICalendarTextValue&>(*copy.GetValue()).SetValue("changed");
  EXPECT_EQ(original.GetText(), "SUMMARY;X=1:hello\r\n");
  EXPECT_EQ(copy.GetText(), "SUMMARY;X=1:changed\r\n");
  copy = original;
  // Self-assignment must leave the property's value intact.
  copy = copy;
  EXPECT_EQ(copy.GetText(), "SUMMARY;X=1:hello\r\n");
  CICalendarProperty empty;
  CICalendarProperty emptyCopy(empty);
  EXPECT_EQ(emptyCopy.GetValue(), nullptr);
  // A property with neither name nor value writes only the separator and the line end.
  EXPECT_EQ(emptyCopy.GetText(), ":\r\n");
}
