/*
 * Maps each PathKind to a path below the service manager's home directory, building it by
 * recursion from the kind's parent kind and the name constants here. Kinds without a name depend
 * on home alone; kinds with a name add a user name, backup date or month as one directory level,
 * and filePath adds a file name below such a level. Each step passes through ensured, which
 * creates the path on disk for kinds valued above 1000, so resolving one kind can create
 * directories along its way.
 */
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"
#include "PlatformNames.h"

#include <boost/filesystem.hpp>
#include <boost/format.hpp>

namespace fs = boost::filesystem;

const std::string PATH_NAME_BASE = "torvik";
const std::string PATH_NAME_BIN = "bin";
const std::string PATH_NAME_DATA = "data";
const std::string PATH_NAME_SYSTEM = "system";
const std::string PATH_NAME_USERS = "users";
const std::string PATH_NAME_BACKUP = "backup";
const std::string PATH_NAME_LOG = "log";
const std::string PATH_NAME_PAGE = "page";
const std::string PATH_NAME_USER = "user";
const std::string PATH_NAME_AUTH = "auth";
const std::string PATH_NAME_HV_USER = "hovantas_user";
const std::string PATH_NAME_CALENDAR = "calendar";
const std::string PATH_NAME_CALENDAR_LINK = "calendar_link";
const std::string PATH_NAME_USER_SETTINGS = "user_settings";
const std::string PATH_NAME_SESSION = "session";
const std::string PATH_NAME_VERSION = "version";
const std::string PATH_NAME_LOCK = "lock";
const std::string PATH_NAME_PROPERTY_FILE = "torvik.property";
// The executable suffix from PlatformNames.h is part of the program's file name.
const std::string PATH_NAME_HV_PROGRAM = std::string("torvik_hv") + TORVIK_EXECUTABLE_SUFFIX;
const std::string PATH_NAME_CD_PROGRAM = std::string("torvik_cd") + TORVIK_EXECUTABLE_SUFFIX;

// A strftime pattern: year and zero-padded month with no separator, one log directory per calendar
// month.
const std::string LOG_MONTH_FORMAT = "%Y%m";
const std::string APPLICATION_VERSION = "2.27.0";

namespace {

// Read at each resolution, so a changed homeDirectory applies to the next path built.
fs::path home() { return fs::path(Torvik::Service::serviceManager.homeDirectory); }

// Directory kinds are created one level at a time: the recursion has already made the parent.
// An existing directory, also one made meanwhile by another thread or process, is no error.
fs::path ensured(PathKind kind, const fs::path& path) {
    // Kinds valued 1000 or below come back without any look at the disk.
    if (kind > 1000 && !fs::is_directory(fs::status(path))) fs::create_directory(path);
    return path;
}

// Declared ahead because the named paths rest on system directories such as users, backup and log.
fs::path resolveSystem(PathKind kind);

// The name becomes one level below a system directory, and database kinds recurse to that level
// and append their fixed name, e.g. PATH_USER_DB with "u1" gives HOME/torvik/data/users/u1/user;
// kinds without a case leave the path empty.
fs::path resolveUser(PathKind kind, const std::string& name) {
    fs::path path;
    switch (kind) {
    case PATH_USER_DIR: path = resolveSystem(PATH_USERS_DIR) / name; break;
    case PATH_BACKUP_DATE_DIR: path = resolveSystem(PATH_BACKUP_DIR) / name; break;
    case PATH_LOG_MONTH_DIR: path = resolveSystem(PATH_LOG_DIR) / name; break;
    case PATH_USER_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_USER; break;
    case PATH_AUTH_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_AUTH; break;
    case PATH_HV_USER_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_HV_USER; break;
    case PATH_CALENDAR_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_CALENDAR; break;
    case PATH_CALENDAR_LINK_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_CALENDAR_LINK; break;
    case PATH_USER_SETTINGS_DB: path = resolveUser(PATH_USER_DIR, name) / PATH_NAME_USER_SETTINGS; break;
    // The month's system log database, named system inside data/log/<month>.
    case PATH_SYSTEM_LOG_DB: path = resolveUser(PATH_LOG_MONTH_DIR, name) / PATH_NAME_SYSTEM; break;
    // This path lies beside the user's directory, not inside it: users/<name>.lock.
    case PATH_USER_LOCK_DIR: path = resolveSystem(PATH_USERS_DIR) / (name + "." + PATH_NAME_LOCK); break;
    default: break;
    }
    return ensured(kind, path);
}

// Each case recurses to its parent kind, e.g. PATH_SYSTEM_DB gives HOME/torvik/data/system/system.
fs::path resolveSystem(PathKind kind) {
    fs::path path;
    switch (kind) {
    // HOME itself, without the torvik level; of the cases here only PATH_VERSION_FILE builds on
    // it.
    case PATH_HOME: path = home(); break;
    case PATH_BIN: path = resolveSystem(PATH_BASE) / PATH_NAME_BIN; break;
    case PATH_DATA: path = resolveSystem(PATH_BASE) / PATH_NAME_DATA; break;
    case PATH_PAGE_DIR: path = resolveSystem(PATH_BASE) / PATH_NAME_PAGE; break;
    case PATH_SYSTEM_DIR: path = resolveSystem(PATH_DATA) / PATH_NAME_SYSTEM; break;
    case PATH_USERS_DIR: path = resolveSystem(PATH_DATA) / PATH_NAME_USERS; break;
    case PATH_BACKUP_DIR: path = resolveSystem(PATH_DATA) / PATH_NAME_BACKUP; break;
    case PATH_LOG_DIR: path = resolveSystem(PATH_DATA) / PATH_NAME_LOG; break;
    case PATH_SYSTEM_DB: path = resolveSystem(PATH_SYSTEM_DIR) / PATH_NAME_SYSTEM; break;
    case PATH_USERS_DB: path = resolveSystem(PATH_USERS_DIR) / PATH_NAME_USERS; break;
    case PATH_SESSION_DB: path = resolveSystem(PATH_USERS_DIR) / PATH_NAME_SESSION; break;
    case PATH_PROPERTY_FILE: path = resolveSystem(PATH_BIN) / PATH_NAME_PROPERTY_FILE; break;
    case PATH_HV_PROGRAM: path = resolveSystem(PATH_BIN) / PATH_NAME_HV_PROGRAM; break;
    case PATH_CD_PROGRAM: path = resolveSystem(PATH_BIN) / PATH_NAME_CD_PROGRAM; break;
    // The version file lies beside the installation's tree, directly below HOME.
    case PATH_VERSION_FILE: path = resolveSystem(PATH_HOME) / PATH_NAME_DATA / PATH_NAME_VERSION; break;
    // PATH_BASE and every kind without a row: HOME is taken as it is, never created on this way.
    default: path = home() / PATH_NAME_BASE; break;
    }
    return ensured(kind, path);
}

}  // namespace

// Resolved afresh on each call, nothing is cached, and the call may create directories.
std::string systemPath(PathKind kind) { return resolveSystem(kind).string(); }

std::string userPath(PathKind kind, const std::string& name) { return resolveUser(kind, name).string(); }

// Only the directory part is resolved and possibly created; the file itself is not, e.g.
// PATH_USER_LOG_DB with "m" and "7" gives HOME/torvik/data/log/m/7.
std::string filePath(PathKind kind, const std::string& dirName, const std::string& fileName) {
    switch (kind) {
    case PATH_BACKUP_FILE: return (resolveUser(PATH_BACKUP_DATE_DIR, dirName) / fileName).string();
    case PATH_USER_LOG_DB: return (resolveUser(PATH_LOG_MONTH_DIR, dirName) / fileName).string();
    // Any other kind gives an empty string without resolving anything.
    default: return std::string();
    }
}

// boost::format throws when the placeholders do not match the one argument; "%d" with 42 gives
// "42".
std::string formatInt(const std::string& pattern, int value) { return (boost::format(pattern) % value).str(); }
