/*
 * Defines the storage library's shared string constants: table names, kind and mode names, a
 * settings key, time-zone and country names, and URL templates with matching patterns.
 */
#include <TorvikDB/DataConstants.h>

namespace Torvik {
namespace DB {

// Each table name must equal the name in the matching DAO's CREATE TABLE text: ensureTable looks
// this name up in sqlite_master before creating the table.
const std::string TABLE_USERS = "users";
const std::string TABLE_USER = "user";
const std::string TABLE_USER_SETTINGS = "user_settings";
const std::string TABLE_AUTH = "auth";
const std::string TABLE_HOVANTAS_USER = "hovantas_user";
const std::string TABLE_CALENDAR = "calendar";
const std::string TABLE_CALENDAR_LINK = "calendar_link";
const std::string TABLE_LOG = "log";
const std::string TABLE_SESSION = "session";
const std::string TABLE_SYSTEM = "system";

const std::string LOG_ATTACH_ALIAS_PREFIX = "as";

const std::string KIND_ICALENDAR = "ICALENDAR";
const std::string KIND_HOVANTAS = "HOVANTAS";
const std::string MODE_SINGLE_TO_SINGLE = "SINGLE_TO_SINGLE";
const std::string MODE_SINGLE_TO_MULTI = "SINGLE_TO_MULTI";
const std::string KEY_TIMEZONE = "timezone";

// IANA time-zone identifiers.
const std::string TZ_BANGKOK = "Asia/Bangkok";
const std::string TZ_KUCHING = "Asia/Kuching";
const std::string TZ_KUALA_LUMPUR = "Asia/Kuala_Lumpur";
const std::string TZ_TOKYO = "Asia/Tokyo";
// Defined after TZ_TOKYO in this file, so it is initialised from the finished value.
const std::string TZ_TOKYO_ALIAS = TZ_TOKYO;

// Code page 932 bytes of the Japanese names for Thailand, Malaysia and Japan.
const std::string COUNTRY_THAILAND = "\x83\x5e\x83\x43";
const std::string COUNTRY_MALAYSIA = "\x83\x7d\x83\x8c\x81\x5b\x83\x56\x83\x41";
const std::string COUNTRY_JAPAN = "\x93\xfa\x96\x7b";

const std::string CALDAV_EVENTS_URL = "https://www.google.com/calendar/dav/%s/events/";
const std::string CALDAV_EVENTS_URL_PATTERN = "https:\\/\\/www\\.google\\.com\\/calendar\\/dav\\/([^\\/]+)\\/events\\/";
// The same template and pattern pair for the v2 host; neither pattern matches the other's URLs.
const std::string CALDAV_V2_EVENTS_URL = "https://apidata.googleusercontent.com/caldav/v2/%s/events/";
const std::string CALDAV_V2_EVENTS_URL_PATTERN =
    "https:\\/\\/apidata\\.googleusercontent\\.com\\/caldav\\/v2\\/([^\\/]+)\\/events\\/";

const std::string OPAQUE_TEXT_1 = "TorvikOpaqueTextKeyA";
const std::string OPAQUE_TEXT_2 = "Tv7kQ2mX9pL4sR8w";

}  // namespace DB
}  // namespace Torvik
