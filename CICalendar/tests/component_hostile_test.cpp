// Components built from random lines of the names they read (with values of every type,
// extreme numbers and broken texts): finishing, linking instances to masters, copying,
// writing, reading back and the identity operations must neither crash nor misbehave under
// the sanitizers, and writing must settle after one round.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentTestSupport.h"

using namespace iCal;

namespace {

// A line pairs any name with any parameter and any value, so names meet value types they do not
// expect.
const char* const kNames[] = {"DTSTART", "DTEND", "DURATION", "DUE", "RECURRENCE-ID", "RRULE", "EXRULE",
                              "RDATE", "EXDATE", "UID", "SEQUENCE", "SUMMARY", "STATUS", "PRIORITY",
                              "PERCENT-COMPLETE", "COMPLETED", "DTSTAMP", "ACTION", "TRIGGER", "REPEAT",
                              "ATTENDEE", "DESCRIPTION", "X-VEZIDIZE-PRIVATE-RURL", "X-VEZIDIZE-PRIVATE-ETAG",
                              "X-VEZIDIZE-ALARM-STATUS", "X-VEZIDIZE-LAST-TRIGGER", "X-VEZIDIZE-SPEAK-TEXT",
                              "FREEBUSY"};
// The empty entry gives lines without a parameter; ";TZID=" names an empty zone.
const char* const kParams[] = {"", ";VALUE=DATE", ";VALUE=DATE-TIME", ";VALUE=TEXT", ";VALUE=INTEGER",
                               ";VALUE=PERIOD", ";VALUE=DURATION", ";VALUE=UTC-OFFSET", ";VALUE=RECUR",
                               ";TZID=Europe/Paris", ";TZID=", ";RANGE=THISANDFUTURE", ";RELATED=END",
                               ";VALUE=CAL-ADDRESS", ";VALUE=BOOLEAN"};
// Values include the 32-bit integer limits, empty and bare duration texts, and dates with
// out-of-range fields.
const char* const kValues[] = {"20240105T100000", "20240105T100000Z", "20240105", "2024", "", "P", "-P1W",
                               "PT99999999999H", "P2147483647W", "FREQ=DAILY;COUNT=3", "FREQ=YEARLY;BYDAY=-1SU",
                               "20240105T100000Z/PT1H", "20240105T100000/20240104T100000,20240106", "2147483647",
                               "-2147483648", "99999999999999", "CONFIRMED", "COMPLETED", "EMAIL", "AUDIO",
                               "mailto:a@x", "\\", "a,b\\,c;d", "+0130", "99999999T999999", "00000000T000000",
                               "20241399T256199", "START", "END"};

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&list)[N]) {
  // The bounds are inclusive, so any of the N entries can be drawn.
  return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

std::string RandomComponent(std::mt19937& rng) {
  const char* kinds[] = {"VEVENT", "VTODO", "VJOURNAL", "VFREEBUSY"};
  const std::string kind = Pick(rng, kinds);
  // Every component shares one UID, so all of them claim a single identity.
  std::string text = "BEGIN:" + kind + "\r\nUID:same\r\n";
  // From zero to fourteen lines, so some components carry nothing but their UID.
  const int lines = std::uniform_int_distribution<int>(0, 14)(rng);
  bool inAlarm = false;
  for (int i = 0; i < lines; ++i) {
    // An alarm opens only when none is open, so alarms never nest.
    if (!inAlarm && rng() % 9 == 0) {
      text += "BEGIN:VALARM\r\n";
      inAlarm = true;
      continue;
    }
    if (inAlarm && rng() % 5 == 0) {
      text += "END:VALARM\r\n";
      inAlarm = false;
      continue;
    }
    text += std::string(Pick(rng, kNames)) + Pick(rng, kParams) + ":" + Pick(rng, kValues) + "\r\n";
  }
  // An open alarm is closed only half the time, so some components end with their VALARM left
  // open.
  if (inAlarm && rng() % 2) text += "END:VALARM\r\n";
  return text + "END:" + kind + "\r\n";
}

std::string WriteAll(const std::vector<std::unique_ptr<CICalendarComponent>>& components) {
  std::ostringstream out;
  // The components are written one after another into a single text, as one stream to read back.
  for (const auto& c : components) c->Generate(out, true);
  return out.str();
}

}  // namespace

TEST(ComponentHostile, RandomComponentsSurviveEveryOperation) {
  // A fixed seed makes every round repeat exactly, so a failure can be traced through the text
  // printed with it.
  std::mt19937 rng(3111);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int n = 0; n < 6; ++n) text += RandomComponent(rng);
    SCOPED_TRACE(text);
    auto components = comptest::ReadAll(text, 9);

    // Link every instance to the first master of its kind, as a database would, twice over.
    for (int pass = 0; pass < 2; ++pass) {
      CICalendarComponentRecur* master = nullptr;
      for (auto& c : components) {
        auto* recur = dynamic_cast<CICalendarComponentRecur*>(c.get());
        if (recur == nullptr) continue;
        if (recur->IsMaster()) {
          // Only the first master is kept; later masters are neither linked nor used as masters.
          if (master == nullptr) master = recur;
        } else if (master != nullptr) {
          recur->SetMaster(master);
          recur->TakeMasterTiming();
        }
      }
    }

    const std::string written = WriteAll(components);
    auto again = comptest::ReadAll(written, 9);
    const std::string settled = WriteAll(again);
    // The first write may still change when read back; from the second write on, the text must
    // stay the same.
    EXPECT_EQ(settled, WriteAll(comptest::ReadAll(settled, 9)));

    for (auto& c : components) {
      // The operations work on a copy, so the originals stay as they were for the freeing below.
      auto copy = c->Clone();
      std::set<std::string> tzids;
      copy->CollectTZIDs(tzids);
      copy->MarkChanged();
      // The UID assigned is either empty or "fixed", chosen at random.
      copy->AssignUID(rng() % 2 ? "" : "fixed");
      copy->StampDTSTAMP();
      copy->ResetIdentity();
      std::ostringstream out;
      copy->Generate(out, true);
    }
    // Instances go first, as a database destroys them before their masters.
    for (auto& c : components) {
      auto* recur = dynamic_cast<CICalendarComponentRecur*>(c.get());
      if (recur != nullptr && !recur->IsMaster()) c.reset();
    }
  }
}
