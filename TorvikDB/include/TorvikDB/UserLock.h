#pragma once
// Per-user locks that hold across threads and processes: a user is locked while the lock directory
// HOME/torvik/data/users/ID.lock exists; an entry "A" or "B" inside it tells which kind of holder has it.
// Taking a lock is the one creation of that directory, which exactly one of any number of concurrent takers
// wins. The operations keep no state and take no lock of their own, so they may be called from any thread;
// a test followed by an action is not atomic.

#include <string>

enum UserLockKind : int {
    LOCK_KIND_ANY = 0,  // the lock directory itself, no entry
    LOCK_KIND_A = 10,   // entry "A"
    LOCK_KIND_B = 20,   // entry "B"
};
// Any other value acts as LOCK_KIND_ANY.

enum UnlockResult : int {
    UNLOCK_SUCCESSFUL = 100,      // the lock directory was removed with all its content
    UNLOCK_NOT_LOCKED = 101,      // there is no lock directory; nothing was done
    UNLOCK_NOT_DIRECTORY = 102,   // the lock directory holds no entry of the given kind; nothing was removed
    UNLOCK_REMOVAL_FAILED = 103,  // the removal failed; the error was logged
};

// Every operation resolves the lock directory first, which creates HOME/torvik/data/users when missing.
// Failures other than those reported as results (a regular file named ID.lock, no permission, a file in
// place of a directory above) throw boost::filesystem::filesystem_error.

// True when this call created the lock directory (with the entry of `kind`), false when it existed already,
// whatever kind holds it. When the entry cannot be created, the lock directory just created is removed again
// before the error goes on.
bool tryLockUser(int userId, UserLockKind kind);

// True when the lock directory (LOCK_KIND_ANY) or its entry "A" or "B" exists as a directory.
bool isUserLocked(int userId, UserLockKind kind);

// Removes the lock directory with everything in it when it holds the entry of `kind` (LOCK_KIND_ANY: always).
// A failed removal is logged at error priority and reported as UNLOCK_REMOVAL_FAILED.
UnlockResult unlockUser(int userId, UserLockKind kind);

// Releases a lock taken by its owner when the scope ends. The owner fills the fields; when `held` is true the
// destructor calls unlockUser(userId, lockKind). No error leaves the destructor: a failed release is logged
// at error priority.
class UserLockGuard {
public:
    UserLockGuard() = default;
    UserLockGuard(int userId, UserLockKind lockKind, bool held)
        : userId(userId), lockKind(lockKind), held(held) {}
    ~UserLockGuard();

    UserLockGuard(const UserLockGuard&) = delete;
    UserLockGuard& operator=(const UserLockGuard&) = delete;

    int userId = 0;
    UserLockKind lockKind = LOCK_KIND_ANY;
    bool held = false;
};
