#include "TorvikDB/UserLock.h"
#include "TorvikDB/PathKind.h"
#include "StorageLogger.h"

#include <Poco/Logger.h>
#include <boost/filesystem.hpp>

#include <exception>

namespace fs = boost::filesystem;

namespace {

fs::path lockDirectory(int userId) { return fs::path(userPath(PATH_USER_LOCK_DIR, formatInt("%d", userId))); }

// The entry that names the holder, or null for a kind that is the lock directory itself.
const char* entryName(UserLockKind kind) {
    switch (kind) {
    case LOCK_KIND_A: return "A";
    case LOCK_KIND_B: return "B";
    default: return nullptr;
    }
}

}  // namespace

bool tryLockUser(int userId, UserLockKind kind) {
    const fs::path lock = lockDirectory(userId);
    if (!fs::create_directory(lock)) return false;
    const char* entry = entryName(kind);
    if (entry == nullptr) return true;
    try {
        fs::create_directory(lock / entry);
    } catch (...) {
        // A lock directory without an entry would block the user until someone clears it by hand; it is ours,
        // so it goes again (only while still empty: nothing that another program put there is removed).
        boost::system::error_code ignored;
        fs::remove(lock, ignored);
        throw;
    }
    return true;
}

bool isUserLocked(int userId, UserLockKind kind) {
    fs::path path = lockDirectory(userId);
    if (const char* entry = entryName(kind)) path /= entry;
    return fs::is_directory(fs::status(path));
}

UnlockResult unlockUser(int userId, UserLockKind kind) {
    const fs::path lock = lockDirectory(userId);
    if (!fs::is_directory(fs::status(lock))) return UNLOCK_NOT_LOCKED;
    if (const char* entry = entryName(kind)) {
        if (!fs::is_directory(fs::status(lock / entry))) return UNLOCK_NOT_DIRECTORY;
    }
    try {
        fs::remove_all(lock);
    } catch (const fs::filesystem_error& error) {
        Torvik::storageLogger().error(error.what());
        return UNLOCK_REMOVAL_FAILED;
    }
    return UNLOCK_SUCCESSFUL;
}

UserLockGuard::~UserLockGuard() {
    if (!held) return;
    try {
        unlockUser(userId, lockKind);
    } catch (const std::exception& error) {
        Torvik::storageLogger().error(std::string("UserLockGuard: release of user ") + std::to_string(userId) +
                                      " failed: " + error.what());
    } catch (...) {
        Torvik::storageLogger().error("UserLockGuard: release of user " + std::to_string(userId) + " failed");
    }
}
