// Stored calendars of made-up users for the backup benchmarks: what a synchronising client
// leaves in a user's calendar row. Each calendar carries two or three VTIMEZONEs, events in
// those zones (some all-day), weekly, daily, monthly and yearly rules with EXDATE lists,
// overridden instances of recurring events, alarms, organizers and attendees whose CN is
// quoted, categories, to-dos, and long descriptions with non-ASCII text and escapes, folded
// the way clients fold (at 75 bytes, never inside a UTF-8 sequence), with the private
// synchronisation properties the backup removes.
//
// The same seed gives the same text on every platform: the generator draws from a random
// source of its own instead of the standard distributions, whose results are not fixed.
// Header-only so that the benchmark and the memory driver build the very same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace backupbench {

// A generator whose sequence depends only on its seed, so the same seed yields the same calendar
// text. Every call to Next, Below, Chance or Pick advances one shared state, so reordering draws
// anywhere changes every text that follows.
class Random {
 public:
  // The seed is mixed into the starting state, so consecutive user seeds such as 1 and 2 begin far
  // apart.
  explicit Random(uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // splitmix64: fixed output for a fixed seed, good enough spread for picking texts.
  uint64_t Next() {
    // The state moves by a fixed step on each call; only the returned copy is scrambled, and the
    // state itself is not.
    uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Returns true when Below(100) falls in 0 to percent - 1. Chance(30) is true about 30 times in
  // 100, Chance(0) never, and Chance(100) always.
  bool Chance(int percent) { return Below(100) < percent; }
  // The array is taken by reference, so N is its element count, deduced at compile time. This
  // works on real arrays only, not on pointers.
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t mState;
};

// A time zone's TZID together with its full VTIMEZONE block, ready to be copied into a calendar.
struct Zone {
  const char* tzid;
  const char* text;  // the VTIMEZONE block, CRLF lines
};

// Returns the static table, which stays valid for the whole program, and writes its length to
// count.
inline const Zone* Zones(std::size_t& count) {
  static const Zone zones[] = {
      {"Europe/Berlin",
       "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nX-LIC-LOCATION:Europe/Berlin\r\n"
       "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
       "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
       "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
       "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
       "END:VTIMEZONE\r\n"},
      {"America/New_York",
       "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nLAST-MODIFIED:20220317T223602Z\r\n"
       "BEGIN:DAYLIGHT\r\nTZNAME:EDT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
       "DTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
       "BEGIN:STANDARD\r\nTZNAME:EST\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
       "DTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\n"
       "END:VTIMEZONE\r\n"},
      {"Asia/Tokyo",
       "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n"
       "BEGIN:STANDARD\r\nTZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nTZNAME:JST\r\n"
       "DTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"},
      {"Australia/Sydney",
       "BEGIN:VTIMEZONE\r\nTZID:Australia/Sydney\r\n"
       "BEGIN:STANDARD\r\nTZOFFSETFROM:+1100\r\nTZOFFSETTO:+1000\r\nTZNAME:AEST\r\n"
       "DTSTART:19700405T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\nEND:STANDARD\r\n"
       "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+1000\r\nTZOFFSETTO:+1100\r\nTZNAME:AEDT\r\n"
       "DTSTART:19701004T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\nEND:DAYLIGHT\r\n"
       "END:VTIMEZONE\r\n"},
      {"Asia/Kolkata",
       "BEGIN:VTIMEZONE\r\nTZID:Asia/Kolkata\r\n"
       "BEGIN:STANDARD\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nTZNAME:IST\r\n"
       "DTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"},
  };
  // The count is derived from the array, so adding a zone needs no other change; MakeUserCalendar
  // wraps around by this count.
  count = sizeof zones / sizeof zones[0];
  return zones;
}

// Appends one content line, folded at 75 bytes without splitting a UTF-8 sequence.
inline void AppendFolded(std::string& out, const std::string& line) {
  // pos marks the start of the part not yet written. The first chunk may hold 75 bytes; later
  // chunks hold 74, because the leading space makes 75.
  std::size_t pos = 0;
  std::size_t width = 75;
  // A line of exactly 75 bytes stays on one line; only longer lines fold.
  while (line.size() - pos > width) {
    // The cut backs off while the byte at it is a UTF-8 continuation byte (10xxxxxx). Example: 74
    // ASCII bytes followed by a two-byte ü at offsets 74–75 give cut 75, then 74, so the ü moves
    // whole to the next line. The guard cut > 1 keeps at least one byte per chunk, so the loop
    // always advances.
    std::size_t cut = width;
    while (cut > 1 && (static_cast<unsigned char>(line[pos + cut]) & 0xC0) == 0x80) --cut;
    out.append(line, pos, cut);
    // CRLF followed by a space marks the next line as a continuation of this one.
    out += "\r\n ";
    pos += cut;
    width = 74;  // the leading space counts
  }
  out.append(line, pos, std::string::npos);
  out += "\r\n";
}

// Formats a local date-time as YYYYMMDDTHHMM00, with a trailing Z when utc is set. Seconds are
// always 00, and the values are printed as given without checking.
inline std::string Stamp(int year, int month, int day, int hour, int minute, bool utc) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d00%s", year, month, day, hour, minute,
                utc ? "Z" : "");
  return buffer;
}

// The DATE form used for all-day events.
inline std::string Date(int year, int month, int day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

// A description of a few sentences: mixed scripts, commas and semicolons escaped, line breaks
// as "\n", as clients store the notes of a meeting.
inline std::string Description(Random& random) {
  // The sentences are already escaped as iCalendar text: "\\," in the source becomes
  // backslash-comma in the output, and likewise for semicolons and newlines.
  static const char* const sentences[] = {
      "Besprechung über die Quartalsziele\\, bitte Unterlagen mitbringen.",
      "会議室の予約を確認してください。資料は共有フォルダにあります。",
      "Встреча с командой: обсуждение планов на следующий квартал\\; вопросы заранее.",
      "Café with the design team – résumé review\\, naïve ideas welcome.",
      "Agenda:\\n1. Budget\\n2. Hiring\\n3. Anything else that comes up",
      "Dial-in: +1 555 0100\\, code 4242# (backup line +44 20 7946 0000).",
      "Ρωτήστε τον Γιώργο για την παρουσίαση πριν από την Πέμπτη.",
      "Notes from last time are in the wiki\\; follow-ups are tracked in the board.",
      "请在周五之前提交报告，谢谢。",
      "Zöpfe\\, Brötchen und Kaffee für alle – Frühstück im 3. Stock.",
  };
  std::string text;
  // Picks one to four sentences.
  const int count = 1 + random.Below(4);
  for (int i = 0; i < count; ++i) {
    // Sentences are joined by an escaped newline about 30 times in 100 and by a space otherwise.
    if (i != 0) text += random.Chance(30) ? "\\n" : " ";
    text += random.Pick(sentences);
  }
  return text;
}

// An organizer or attendee. Several CNs contain a comma, so the CN is written in double quotes.
struct Person {
  const char* cn;
  const char* mail;
};

// Returns a reference to a static entry, so it stays valid after the call.
inline const Person& PickPerson(Random& random) {
  static const Person people[] = {
      {"Doe, Jane", "jane.doe@example.com"},         {"Müller, Jürgen", "j.mueller@example.de"},
      {"Smith, John", "john.smith@example.org"},     {"山田 太郎", "taro.yamada@example.jp"},
      {"Ivanova, Olga", "olga.ivanova@example.ru"},  {"García, José", "jose.garcia@example.es"},
      {"O'Brien, Siobhán", "s.obrien@example.ie"},   {"Chen, Wei", "wei.chen@example.cn"},
  };
  return random.Pick(people);
}

// One VEVENT (with its overridden instances when it recurs) or VTODO, appended to out.
inline void AppendComponent(std::string& out, Random& random, int user, int index, const char* const* tzids,
                            int zoneCount) {
  // Some summaries contain escaped commas or non-ASCII text, so the SUMMARY lines go through
  // AppendFolded.
  static const char* const summaries[] = {
      "Team sync", "1:1 mit Anna", "Quartalsplanung Q3", "Zahnarzt", "週次ミーティング",
      "Sprint review\\, demo", "Lunch – Café Central", "Отчёт руководству", "Yoga", "Flight LH 400",
  };
  static const char* const rules[] = {
      "FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20271231T230000Z",
      "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
      "FREQ=DAILY;COUNT=20",
      "FREQ=MONTHLY;BYMONTHDAY=15",
      "FREQ=MONTHLY;BYDAY=1MO",
      "FREQ=YEARLY;BYMONTH=6;BYMONTHDAY=1",
  };
  static const char* const categories[] = {"Work", "Personal", "Travel,Work", "Family", "Health,Personal"};

  // zoneCount is 2 or 3, as chosen by MakeUserCalendar.
  const char* tzid = tzids[random.Below(zoneCount)];
  const int year = 2024 + random.Below(3);
  const int month = 1 + random.Below(12);
  // The day stays within 1–28, so it exists in every month.
  const int day = 1 + random.Below(28);
  // Event hours run from 7 to 17, so an override's end at hour + 2 reaches at most 19.
  const int hour = 7 + random.Below(11);
  const int minute = 15 * random.Below(4);
  // The first two UID groups hold the user and the component index, so UIDs differ between users
  // and between components; the last group is 48 random bits.
  char uid[96];
  std::snprintf(uid, sizeof uid, "%08x-%04x-4%03x-a%03x-%012llx@example.com", static_cast<unsigned>(user),
                static_cast<unsigned>(index), static_cast<unsigned>(random.Below(4096)),
                static_cast<unsigned>(random.Below(4096)),
                static_cast<unsigned long long>(random.Next() & 0xFFFFFFFFFFFFULL));
  // DTSTAMP is in UTC with the minute fixed at 0, and the event body reuses it as LAST-MODIFIED.
  const std::string stamp = Stamp(2024, 1 + random.Below(12), 1 + random.Below(28), random.Below(24), 0, true);

  // About one component in ten becomes a to-do. It returns early, so none of the event draws below
  // happen for it.
  if (random.Chance(10)) {
    out += "BEGIN:VTODO\r\n";
    AppendFolded(out, std::string("UID:") + uid);
    out += "DTSTAMP:" + stamp + "\r\n";
    AppendFolded(out, std::string("SUMMARY:") + random.Pick(summaries));
    out += "DUE;TZID=" + std::string(tzid) + ":" + Stamp(year, month, day, hour, minute, false) + "\r\n";
    out += "PRIORITY:" + std::to_string(1 + random.Below(9)) + "\r\n";
    out += "STATUS:NEEDS-ACTION\r\n";
    AppendFolded(out, "DESCRIPTION:" + Description(random));
    out += "END:VTODO\r\n";
    return;
  }

  const bool allDay = random.Chance(12);
  const bool recurring = random.Chance(35);
  // The rule is drawn whether the event recurs or not, so the draws that follow do not depend on
  // that choice.
  const int rule = random.Below(6);
  // The master event and its overrides share this body writer. It draws from random itself, so
  // each override gets its own description, attendees and alarm.
  auto appendBody = [&](const std::string& start, const std::string& end, const char* summary, int sequence) {
    out += "DTSTAMP:" + stamp + "\r\n";
    out += "CREATED:20231201T120000Z\r\nLAST-MODIFIED:" + stamp + "\r\n";
    // SEQUENCE is 0 (omitted) for single events, 1 for a recurring master and 2 for each
    // overridden instance.
    if (sequence != 0) out += "SEQUENCE:" + std::to_string(sequence) + "\r\n";
    if (allDay) {
      out += "DTSTART;VALUE=DATE:" + start + "\r\nDTEND;VALUE=DATE:" + end + "\r\n";
    } else {
      out += "DTSTART;TZID=" + std::string(tzid) + ":" + start + "\r\n";
      out += "DTEND;TZID=" + std::string(tzid) + ":" + end + "\r\n";
    }
    AppendFolded(out, std::string("SUMMARY:") + summary);
    if (random.Chance(60)) AppendFolded(out, "DESCRIPTION:" + Description(random));
    if (random.Chance(40)) AppendFolded(out, "LOCATION:Raum 4.12\\, Gebäude B\\; Hauptstraße 5");
    if (random.Chance(30)) out += std::string("CATEGORIES:") + random.Pick(categories) + "\r\n";
    out += random.Chance(80) ? "TRANSP:OPAQUE\r\n" : "TRANSP:TRANSPARENT\r\n";
    if (random.Chance(50)) {
      const Person& organizer = PickPerson(random);
      // The CN goes in double quotes because names such as "Doe, Jane" contain a comma.
      AppendFolded(out, std::string("ORGANIZER;CN=\"") + organizer.cn + "\":mailto:" + organizer.mail);
      const int attendees = 1 + random.Below(5);
      for (int a = 0; a < attendees; ++a) {
        const Person& person = PickPerson(random);
        static const char* const partstats[] = {"ACCEPTED", "TENTATIVE", "NEEDS-ACTION", "DECLINED"};
        AppendFolded(out, std::string("ATTENDEE;CN=\"") + person.cn +
                              "\";CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=" + random.Pick(partstats) +
                              ";RSVP=TRUE;X-NUM-GUESTS=0:mailto:" + person.mail);
      }
    }
    if (random.Chance(20)) AppendFolded(out, "URL:https://calendar.example.com/event?id=" + std::string(uid));
    if (random.Chance(70)) {
      out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
      out += random.Chance(50) ? "TRIGGER:-PT15M\r\n" : "TRIGGER;RELATED=START:-P1D\r\n";
      AppendFolded(out, std::string("DESCRIPTION:Erinnerung: ") + summary);
      out += "X-WR-ALARMUID:" + std::to_string(random.Next() % 1000000007ULL) + "\r\n";
      out += "END:VALARM\r\n";
    }
  };

  // An all-day event spans one DATE to the next day; a timed event lasts one hour in its zone.
  const std::string start = allDay ? Date(year, month, day) : Stamp(year, month, day, hour, minute, false);
  const std::string end =
      allDay ? Date(year, month, day + 1) : Stamp(year, month, day, hour + 1, minute, false);
  const char* summary = random.Pick(summaries);

  out += "BEGIN:VEVENT\r\n";
  AppendFolded(out, std::string("UID:") + uid);
  appendBody(start, end, summary, recurring ? 1 : 0);
  if (recurring) {
    out += std::string("RRULE:") + rules[rule] + "\r\n";
    // EXDATEs are added only to timed events, since they use the TZID form: one to four dates in
    // the following year.
    if (!allDay && random.Chance(60)) {
      std::string exdates = "EXDATE;TZID=" + std::string(tzid) + ":";
      const int count = 1 + random.Below(4);
      for (int e = 0; e < count; ++e) {
        if (e != 0) exdates += ",";
        // Example: with e from 0 to 3 the months are 1, 3, 5 and 7, each on the event's day and
        // time.
        exdates += Stamp(year + 1, 1 + e * 2, day, hour, minute, false);
      }
      AppendFolded(out, exdates);
    }
  }
  // Adds one of the private synchronisation properties that the backup strips.
  if (random.Chance(15)) out += "X-VEZIDIZE-PRIVATE-ETAG:\"" + std::to_string(random.Next() % 100000) + "\"\r\n";
  out += "END:VEVENT\r\n";

  // Timed recurring events get zero to two overridden instances, each sharing the master's UID.
  if (recurring && !allDay) {
    const int overrides = random.Below(3);
    for (int o = 0; o < overrides; ++o) {
      // Each override moves one week further, capped at day 28. Example: day 20 gives 27 and then
      // 28, not 34.
      const int moved = day + 7 * (o + 1) > 28 ? 28 : day + 7 * (o + 1);
      out += "BEGIN:VEVENT\r\n";
      AppendFolded(out, std::string("UID:") + uid);
      out += "RECURRENCE-ID;TZID=" + std::string(tzid) + ":" + Stamp(year, month, moved, hour, minute, false) + "\r\n";
      // The moved instance runs one hour later than its RECURRENCE-ID, from hour + 1 to hour + 2.
      appendBody(Stamp(year, month, moved, hour + 1, minute, false), Stamp(year, month, moved, hour + 2, minute, false),
                 summary, 2);
      out += "END:VEVENT\r\n";
    }
  }
}

// The stored calendar of one user, about targetBytes long (it ends after the component
// that reaches the size).
inline std::string MakeUserCalendar(uint64_t seed, std::size_t targetBytes) {
  // The seed decides every draw and also appears in the calendar name and the sync URL.
  Random random(seed);
  std::string out;
  // Extra room is reserved because the last component can overshoot targetBytes.
  out.reserve(targetBytes + 8192);
  out += "BEGIN:VCALENDAR\r\nPRODID:-//Example Corp.//Example Client 4.2//EN\r\nVERSION:2.0\r\n"
         "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n";
  AppendFolded(out, "X-WR-CALNAME:Kalender von Benutzer " + std::to_string(seed));
  out += "X-WR-TIMEZONE:Europe/Berlin\r\n";
  out += "X-VEZIDIZE-PRIVATE-ETAG:\"" + std::to_string(random.Next() % 100000) + "\"\r\n";
  AppendFolded(out, "X-VEZIDIZE-PRIVATE-RURL:https://dav.example.com/calendars/user" + std::to_string(seed) +
                        "/default/");

  std::size_t zoneCount = 0;
  const Zone* zones = Zones(zoneCount);
  // Two or three zones are taken in a row from a random start, wrapping around. Example: start 4
  // with 3 zones takes indices 4, 0 and 1.
  const int used = 2 + random.Below(2);
  // Three slots match the largest count that used can reach.
  const char* tzids[3];
  const int first = random.Below(static_cast<int>(zoneCount));
  for (int z = 0; z < used; ++z) {
    const Zone& zone = zones[(first + z) % zoneCount];
    tzids[z] = zone.tzid;
    out += zone.text;
  }
  // Components are added until the text is within 16 bytes of targetBytes. The last one can
  // overshoot by a full component, and the 15-byte closing line follows.
  for (int index = 0; out.size() + 16 < targetBytes; ++index)
    AppendComponent(out, random, static_cast<int>(seed), index, tzids, used);
  out += "END:VCALENDAR\r\n";
  return out;
}

// The calendars of one size class of the benchmark.
struct SizeClass {
  // name labels the benchmark; calendars is how many texts one iteration converts; bytes is the
  // target length of each text.
  const char* name;
  int calendars;
  std::size_t bytes;
};

// The 32KiB class uses binary kibibytes across 300 calendars; the MB classes use decimal bytes,
// matching the MB/s counter.
inline const SizeClass* SizeClasses(std::size_t& count) {
  static const SizeClass classes[] = {
      {"32KiB", 300, 32 * 1024},
      {"1MB", 1, 1000 * 1000},
      {"10MB", 1, 10 * 1000 * 1000},
  };
  count = sizeof classes / sizeof classes[0];
  return classes;
}

}  // namespace backupbench
