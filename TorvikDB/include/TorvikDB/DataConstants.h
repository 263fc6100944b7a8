// The vocabulary of the stored data, shared with the companion programs that open the same files.
//
// Immutable strings built when the program starts. The service reads the table names and the alias prefix
// of attached log databases; the rest is kept for the programs that share these files. Safe to read from
// any thread once main() has started (not from other static initialisers).
#pragma once

#include <string>

namespace Torvik {
namespace DB {

// Table names, one per data-access class.
extern const std::string TABLE_USERS;
extern const std::string TABLE_USER;
extern const std::string TABLE_USER_SETTINGS;
extern const std::string TABLE_AUTH;
extern const std::string TABLE_HOVANTAS_USER;
extern const std::string TABLE_CALENDAR;
extern const std::string TABLE_CALENDAR_LINK;
extern const std::string TABLE_LOG;
extern const std::string TABLE_SESSION;
extern const std::string TABLE_SYSTEM;

// An attached previous-month log database is named this prefix, "_" and its number.
extern const std::string LOG_ATTACH_ALIAS_PREFIX;

extern const std::string KIND_ICALENDAR;
extern const std::string KIND_HOVANTAS;
extern const std::string MODE_SINGLE_TO_SINGLE;
extern const std::string MODE_SINGLE_TO_MULTI;
extern const std::string KEY_TIMEZONE;

// IANA time-zone identifiers.
extern const std::string TZ_BANGKOK;
extern const std::string TZ_KUCHING;
extern const std::string TZ_KUALA_LUMPUR;
extern const std::string TZ_TOKYO;
extern const std::string TZ_TOKYO_ALIAS;

// Country names, Japanese in code page 932.
extern const std::string COUNTRY_THAILAND;
extern const std::string COUNTRY_MALAYSIA;
extern const std::string COUNTRY_JAPAN;

// Events collection of one outside calendar ("%s": the calendar's identifier), and a pattern whose
// group 1 yields that identifier.
extern const std::string CALDAV_EVENTS_URL;
extern const std::string CALDAV_EVENTS_URL_PATTERN;
extern const std::string CALDAV_V2_EVENTS_URL;
extern const std::string CALDAV_V2_EVENTS_URL_PATTERN;

extern const std::string OPAQUE_TEXT_1;
extern const std::string OPAQUE_TEXT_2;

}  // namespace DB
}  // namespace Torvik
