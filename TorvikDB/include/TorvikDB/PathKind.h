#pragma once
// The data layout under the home directory. Every file and directory that the system reads, writes or tests
// is reached through systemPath, userPath and filePath, which turn a numbered place (PathKind) and, where the
// place is named by the caller, a name into a path. Resolving a place first creates every missing directory of
// kind above 1000 on its way inside the installation's tree, so a database file can be opened at once.
//
// The resolvers keep no state and cache nothing; they read the environment of
// Torvik::Service::ServiceManager (home directory), which is set once before other threads start, and may be
// called from any thread without a lock. Concurrent creation of one directory is harmless.

#include <string>

// The numbered places of the layout. Kinds above 1000 are directories, created when missing; the others are
// files or a user's lock directory, never created by the resolvers.
enum PathKind : int {
    PATH_HOME = 1001,
    PATH_BASE = 1002,
    PATH_BIN = 1003,
    PATH_DATA = 1004,
    PATH_SYSTEM_DIR = 1005,
    PATH_USERS_DIR = 1006,
    PATH_USER_DIR = 1007,
    PATH_BACKUP_DIR = 1009,
    PATH_BACKUP_DATE_DIR = 1010,
    PATH_LOG_DIR = 1011,
    PATH_LOG_MONTH_DIR = 1012,
    PATH_PAGE_DIR = 1013,
    PATH_SYSTEM_DB = 1,
    PATH_USERS_DB = 2,
    PATH_USER_DB = 3,
    PATH_AUTH_DB = 4,
    PATH_HV_USER_DB = 5,
    PATH_CALENDAR_DB = 6,
    PATH_CALENDAR_LINK_DB = 7,
    PATH_SESSION_DB = 8,
    PATH_BACKUP_FILE = 9,
    PATH_SYSTEM_LOG_DB = 10,
    PATH_USER_LOG_DB = 11,
    PATH_PROPERTY_FILE = 13,
    PATH_USER_LOCK_DIR = 14,
    PATH_HV_PROGRAM = 15,
    PATH_CD_PROGRAM = 16,
    PATH_VERSION_FILE = 17,
    PATH_USER_SETTINGS_DB = 18,
};

// The names of the layout's components.
extern const std::string PATH_NAME_BASE;            // "torvik"
extern const std::string PATH_NAME_BIN;             // "bin"
extern const std::string PATH_NAME_DATA;            // "data"
extern const std::string PATH_NAME_SYSTEM;          // "system"
extern const std::string PATH_NAME_USERS;           // "users"
extern const std::string PATH_NAME_BACKUP;          // "backup"
extern const std::string PATH_NAME_LOG;             // "log"
extern const std::string PATH_NAME_PAGE;            // "page"
extern const std::string PATH_NAME_USER;            // "user"
extern const std::string PATH_NAME_AUTH;            // "auth"
extern const std::string PATH_NAME_HV_USER;         // "hovantas_user"
extern const std::string PATH_NAME_CALENDAR;        // "calendar"
extern const std::string PATH_NAME_CALENDAR_LINK;   // "calendar_link"
extern const std::string PATH_NAME_USER_SETTINGS;   // "user_settings"
extern const std::string PATH_NAME_SESSION;         // "session"
extern const std::string PATH_NAME_VERSION;         // "version"
extern const std::string PATH_NAME_LOCK;            // "lock", the extension of a user's lock directory
extern const std::string PATH_NAME_PROPERTY_FILE;   // "torvik.property"
extern const std::string PATH_NAME_HV_PROGRAM;      // "torvik_hv" with the platform's executable suffix
extern const std::string PATH_NAME_CD_PROGRAM;      // "torvik_cd" with the platform's executable suffix

// The strftime format of a month directory of the log tree, in local time: "%Y%m".
extern const std::string LOG_MONTH_FORMAT;
// The version text of the system: "2.27.0".
extern const std::string APPLICATION_VERSION;

// The path of a place that needs no name. Kinds without a row of their own give HOME/torvik.
// Throws boost::filesystem::filesystem_error when a directory on the way cannot be queried or created;
// directories created before the failure stay.
std::string systemPath(PathKind kind);

// The path of a place named by the caller (a user id, a backup day or a month). Kinds without a row of their
// own give the empty text (and, above 1000, a filesystem_error from the attempt to create it).
std::string userPath(PathKind kind, const std::string& name);

// The path of a file inside a named directory: PATH_BACKUP_FILE and PATH_USER_LOG_DB. Any other kind gives
// the empty text and creates nothing.
std::string filePath(PathKind kind, const std::string& dirName, const std::string& fileName);

// boost::format of `pattern` fed with `value`; every caller passes "%d".
std::string formatInt(const std::string& pattern, int value);
