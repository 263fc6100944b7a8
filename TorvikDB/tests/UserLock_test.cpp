/*
 * Checks the per-user lock kept on disk. tryLockUser creates the directory <id>.lock below
 * torvik/data/users, and with kind A or B also an entry directory of that name inside it.
 * isUserLocked and unlockUser look at that same directory and entry, and UserLockGuard releases
 * with its own kind at scope end when its held flag is set. A table of call sequences fixes how
 * the kinds combine. The other tests cover stray files, failed creation and removal with their
 * error log, and races between threads and between forked processes, where exactly one taker may
 * win.
 */
#include "TempHome.h"
#include "TestSupport.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/UserLock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace torvik_test;

namespace {

class UserLockTest : public HomeTest {
protected:
    // For user 5 this is TEMP/home/torvik/data/users/5.lock.
    fs::path lockDir(int userId) const { return users() / (std::to_string(userId) + ".lock"); }
};

// One step of a lock sequence on user 5; `expected` is the bool or UnlockResult of the call.
enum Op { TRY, IS, UNLOCK };
// kind is an int so rows can pass values outside UserLockKind, such as 7. expected holds 0 or 1
// for TRY and IS, or an UnlockResult for UNLOCK.
struct Step {
    Op op;
    int kind;
    int expected;
};
struct Sequence {
    const char* label;
    std::vector<const char*> before;  // directories made inside 5.lock's parent before the first step
    std::vector<Step> steps;
    // Both lists are relative to the home directory, unlike before, which is relative to the users
    // directory.
    std::vector<const char*> existingAfter;
    std::vector<const char*> absentAfter;
};

TEST_F(UserLockTest, SequencesOfTakeTestAndRelease) {
    // Rules the rows fix: a lock taken with any kind makes every later TRY fail. IS with ANY looks
    // only for the lock directory, and with A or B only for that entry. UNLOCK with A or B returns
    // UNLOCK_NOT_DIRECTORY and keeps the lock when its entry is missing, while a successful UNLOCK
    // removes the directory with everything in it. Example: after TRY B, UNLOCK A keeps the lock,
    // UNLOCK B returns UNLOCK_SUCCESSFUL, and a second UNLOCK B returns UNLOCK_NOT_LOCKED.
    const std::vector<Sequence> sequences = {
        {"take B, the lock excludes every kind, release by its own kind",
         {},
         {{TRY, LOCK_KIND_B, true}, {TRY, LOCK_KIND_B, false}, {TRY, LOCK_KIND_A, false}, {TRY, LOCK_KIND_ANY, false},
          {IS, LOCK_KIND_B, true}, {IS, LOCK_KIND_ANY, true}, {IS, LOCK_KIND_A, false},
          {UNLOCK, LOCK_KIND_A, UNLOCK_NOT_DIRECTORY}, {IS, LOCK_KIND_B, true},
          {UNLOCK, LOCK_KIND_B, UNLOCK_SUCCESSFUL}, {IS, LOCK_KIND_ANY, false},
          {UNLOCK, LOCK_KIND_B, UNLOCK_NOT_LOCKED}},
         {"torvik/data/users"},
         {"torvik/data/users/5.lock"}},
        {"take A leaves entry A",
         {},
         {{TRY, LOCK_KIND_A, true}, {IS, LOCK_KIND_A, true}, {IS, LOCK_KIND_B, false}},
         {"torvik/data/users/5.lock/A"},
         {"torvik/data/users/5.lock/B"}},
        {"a lock directory without entries: B and A find nothing, ANY removes it",
         {"5.lock"},
         {{IS, LOCK_KIND_ANY, true}, {IS, LOCK_KIND_B, false}, {UNLOCK, LOCK_KIND_B, UNLOCK_NOT_DIRECTORY},
          {UNLOCK, LOCK_KIND_A, UNLOCK_NOT_DIRECTORY}, {UNLOCK, LOCK_KIND_ANY, UNLOCK_SUCCESSFUL}},
         {},
         {"torvik/data/users/5.lock"}},
        {"ANY removes a lock held with A and whatever else is inside",
         {"5.lock", "5.lock/A", "5.lock/stray", "5.lock/stray/deeper"},
         {{UNLOCK, LOCK_KIND_ANY, UNLOCK_SUCCESSFUL}},
         {},
         {"torvik/data/users/5.lock"}},
        {"ANY removes a lock held with B",
         {"5.lock", "5.lock/B"},
         {{UNLOCK, LOCK_KIND_ANY, UNLOCK_SUCCESSFUL}},
         {},
         {"torvik/data/users/5.lock"}},
        {"B releases a lock holding A and B",
         {"5.lock", "5.lock/A", "5.lock/B"},
         {{UNLOCK, LOCK_KIND_B, UNLOCK_SUCCESSFUL}},
         {},
         {"torvik/data/users/5.lock"}},
        {"a stray directory is no entry: nothing removed",
         {"5.lock", "5.lock/stray"},
         {{UNLOCK, LOCK_KIND_B, UNLOCK_NOT_DIRECTORY}, {TRY, LOCK_KIND_B, false}},
         {"torvik/data/users/5.lock/stray"},
         {"torvik/data/users/5.lock/B"}},
        {"taking with kind ANY leaves no entry",
         {},
         {{TRY, LOCK_KIND_ANY, true}, {IS, LOCK_KIND_ANY, true}, {IS, LOCK_KIND_A, false}, {IS, LOCK_KIND_B, false},
          {UNLOCK, LOCK_KIND_B, UNLOCK_NOT_DIRECTORY}},
         {"torvik/data/users/5.lock"},
         {"torvik/data/users/5.lock/A", "torvik/data/users/5.lock/B"}},
        {"an unknown kind acts as ANY",
         {},
         {{TRY, 7, true}, {IS, 7, true}, {UNLOCK, 7, UNLOCK_SUCCESSFUL}, {UNLOCK, 7, UNLOCK_NOT_LOCKED}},
         {},
         {"torvik/data/users/5.lock"}},
        {"nothing locked", {}, {{IS, LOCK_KIND_ANY, false}, {UNLOCK, LOCK_KIND_ANY, UNLOCK_NOT_LOCKED}},
         {"torvik/data/users"}, {"torvik/data/users/5.lock"}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.label);
        // Each sequence starts from a fresh users tree, since the fixture only resets once per
        // test.
        fs::remove_all(base());
        fs::create_directories(users());
        // Entries are made one level at a time with create_directory, so a parent must be listed
        // before its children.
        for (const char* dir : sequence.before) fs::create_directory(users() / dir);
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            const UserLockKind kind = static_cast<UserLockKind>(step.kind);
            switch (step.op) {
            case TRY: EXPECT_EQ(step.expected != 0, tryLockUser(5, kind)); break;
            case IS: EXPECT_EQ(step.expected != 0, isUserLocked(5, kind)); break;
            case UNLOCK: EXPECT_EQ(step.expected, unlockUser(5, kind)); break;
            }
        }
        for (const char* dir : sequence.existingAfter) EXPECT_TRUE(fs::is_directory(home() / dir)) << dir;
        for (const char* place : sequence.absentAfter) EXPECT_FALSE(fs::exists(home() / place)) << place;
    }
}

// Just testing the lock creates torvik/data/users, but not 5.lock.
TEST_F(UserLockTest, EveryOperationCreatesTheUsersTreeButNoLock) {
    EXPECT_FALSE(isUserLocked(5, LOCK_KIND_B));
    EXPECT_TRUE(fs::is_directory(users()));
    EXPECT_FALSE(fs::exists(lockDir(5)));
}

// A negative id gives the lock directory -3.lock, and releasing user 5 leaves it held.
TEST_F(UserLockTest, LocksOfDifferentUsersAreIndependent) {
    EXPECT_TRUE(tryLockUser(5, LOCK_KIND_B));
    EXPECT_TRUE(tryLockUser(-3, LOCK_KIND_B));
    EXPECT_TRUE(fs::is_directory(users() / "-3.lock" / "B"));
    EXPECT_EQ(UNLOCK_SUCCESSFUL, unlockUser(5, LOCK_KIND_B));
    EXPECT_TRUE(isUserLocked(-3, LOCK_KIND_B));
}

// A regular file named 5.lock counts as no lock for testing and releasing. Taking throws rather
// than replacing the file, and the file stays.
TEST_F(UserLockTest, ARegularFileNamedLikeTheLockIsNoLockAndStays) {
    fs::create_directories(users());
    writeFile(lockDir(5), "keep");
    for (UserLockKind kind : {LOCK_KIND_ANY, LOCK_KIND_A, LOCK_KIND_B}) {
        EXPECT_FALSE(isUserLocked(5, kind));
        EXPECT_EQ(UNLOCK_NOT_LOCKED, unlockUser(5, kind));
    }
    EXPECT_THROW(tryLockUser(5, LOCK_KIND_B), fs::filesystem_error);
    EXPECT_TRUE(fs::is_regular_file(lockDir(5)));
}

// An entry B that is a regular file does not count as held, and the release leaves it where it is.
TEST_F(UserLockTest, ARegularFileInPlaceOfAnEntryIsNoEntry) {
    fs::create_directories(lockDir(5));
    writeFile(lockDir(5) / "B");
    EXPECT_FALSE(isUserLocked(5, LOCK_KIND_B));
    EXPECT_EQ(UNLOCK_NOT_DIRECTORY, unlockUser(5, LOCK_KIND_B));
    EXPECT_TRUE(fs::exists(lockDir(5) / "B"));
}

TEST_F(UserLockTest, AFailedEntryCreationRemovesTheNewLockDirectoryAgain) {
    // The lock directory's path is made exactly as long as the system allows, so that the directory can be
    // created but its entry, one component longer, cannot.
    const std::size_t pathMax = 4095;
    fs::path deep = home();
    // Worked numbers: tail is 25 characters, and 200-character components are added while the
    // total plus 25 plus 201 stays below 4095. One last component then brings the home to 4095 -
    // 25 = 4070 characters, so 5.lock's path is exactly 4095 long and 5.lock/B would be 4097.
    const std::size_t tail = std::string("/torvik/data/users/5.lock").size();
    while (deep.string().size() + tail + 201 < pathMax) deep /= std::string(200, 'h');
    deep /= std::string(pathMax - tail - deep.string().size() - 1, 'k');
    fs::create_directories(deep);
    ASSERT_EQ(pathMax, (deep / "torvik/data/users/5.lock").string().size());
    Torvik::Service::ServiceManager::setEnvironment(deep.string(), "p");

    EXPECT_THROW(tryLockUser(5, LOCK_KIND_B), fs::filesystem_error);
    // The failed call leaves no lock directory behind, so testing and taking with ANY find the
    // user free.
    EXPECT_FALSE(isUserLocked(5, LOCK_KIND_ANY));
    EXPECT_TRUE(tryLockUser(5, LOCK_KIND_ANY)) << "a later taker must not find a stale lock";
}

TEST_F(UserLockTest, GuardReleasesWithItsOwnKindOnlyWhenHeld) {
    {
        // Built from the result of tryLockUser, so held is true and the guard releases with kind B
        // when the block ends.
        UserLockGuard guard(5, LOCK_KIND_B, tryLockUser(5, LOCK_KIND_B));
        EXPECT_TRUE(guard.held);
        EXPECT_TRUE(isUserLocked(5, LOCK_KIND_B));
    }
    EXPECT_FALSE(isUserLocked(5, LOCK_KIND_ANY));

    ASSERT_TRUE(tryLockUser(5, LOCK_KIND_A));
    {
        // A default guard filled in by hand. tryLockUser fails because A already holds the lock,
        // so held stays false and nothing is released.
        UserLockGuard guard;
        guard.userId = 5;
        guard.lockKind = LOCK_KIND_B;
        guard.held = tryLockUser(5, LOCK_KIND_B);
        EXPECT_FALSE(guard.held);
    }
    EXPECT_TRUE(isUserLocked(5, LOCK_KIND_A)) << "a guard that did not take the lock must leave it";
    {
        // Held but with another kind than the lock's entry: the release finds no entry B and removes nothing.
        UserLockGuard guard(5, LOCK_KIND_B, true);
    }
    EXPECT_TRUE(isUserLocked(5, LOCK_KIND_A));
}

TEST_F(UserLockTest, GuardReleasesWhenAnExceptionLeavesTheScope) {
    try {
        UserLockGuard guard(6, LOCK_KIND_B, tryLockUser(6, LOCK_KIND_B));
        throw std::runtime_error("sync failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(isUserLocked(6, LOCK_KIND_ANY));
}

TEST_F(UserLockTest, GuardLogsAFailedReleaseAndDoesNotThrow) {
    // The capture collects the guard's error from the TorvikDB logger. Moving data aside keeps the
    // lock's entry, so its survival can be checked afterwards.
    LogCapture log;
    ASSERT_TRUE(tryLockUser(5, LOCK_KIND_B));
    EXPECT_NO_THROW({
        UserLockGuard guard(5, LOCK_KIND_B, true);
        // The release cannot even resolve its path once a file stands in place of data.
        fs::rename(base() / "data", base() / "data.moved");
        writeFile(base() / "data");
    });
    EXPECT_EQ(1, log.countAt(Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(fs::is_directory(base() / "data.moved" / "users" / "5.lock" / "B"));
}

TEST_F(UserLockTest, AFailedRemovalIsLoggedAndReported) {
    ASSERT_TRUE(tryLockUser(5, LOCK_KIND_B));
    writeFile(lockDir(5) / "pinned");
    TorvikTest::ImmutableFile pinned(lockDir(5) / "pinned");
    if (!pinned.ok()) GTEST_SKIP() << "the file system offers no immutable files here";
    // The capture starts only now, so the single message expected below is the one from
    // unlockUser.
    LogCapture log;

    EXPECT_EQ(UNLOCK_REMOVAL_FAILED, unlockUser(5, LOCK_KIND_B));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(Poco::Message::PRIO_ERROR, log.messages()[0].first);
    EXPECT_NE(std::string::npos, log.messages()[0].second.find("pinned")) << log.messages()[0].second;
    // The failed removal leaves the lock directory in place, so the user stays locked.
    EXPECT_TRUE(isUserLocked(5, LOCK_KIND_ANY));

    // The guard reports through the same log and never throws.
    EXPECT_NO_THROW({ UserLockGuard guard(5, LOCK_KIND_ANY, true); });
    // The guard's own release fails the same way and adds a second error.
    EXPECT_EQ(2, log.countAt(Poco::Message::PRIO_ERROR));
}

// A chain of directories below `top` whose full path is longer than the system takes in one call. Made and
// removed one level at a time, relative to the level above, as no call with a full path could.
class TooDeepTree {
public:
    // Creates 20 nested directories with 250-character names, each made and opened relative to the
    // level above. That puts 20 × 251 characters below top, well past 4095. The loop stops as soon
    // as a level cannot be made or opened.
    explicit TooDeepTree(const fs::path& top) : top_(top) {
        const std::string name(250, 'd');
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; fd >= 0 && level < 20; ++level) {
            ok_ = ::mkdirat(fd, name.c_str(), 0700) == 0;
            const int next = ok_ ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(fd);
            fd = next;
        }
        if (fd >= 0) ::close(fd);
        // ok_ held only the last mkdirat result; this also requires the last level to have opened.
        ok_ = ok_ && fd >= 0;
    }
    // Removes the chain from its deepest level up, since a directory can only be removed once it
    // is empty.
    ~TooDeepTree() {
        const int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            removeBelow(fd, std::string(250, 'd'));
            ::close(fd);
        }
    }
    TooDeepTree(const TooDeepTree&) = delete;
    TooDeepTree& operator=(const TooDeepTree&) = delete;
    bool ok() const { return ok_; }

private:
    // Opens name below parent, empties it by recursing with the same name, then removes it
    // relative to parent. The recursion stops where no such directory exists, at the bottom of the
    // chain.
    static void removeBelow(int parent, const std::string& name) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        removeBelow(fd, name);
        ::close(fd);
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
    fs::path top_;
    bool ok_ = false;
};

TEST_F(UserLockTest, ARemovalThatFailsForAnyUserIsLoggedAndReported) {
    // Too deep a tree inside the lock: its removal fails for the superuser too, as it must in CI.
    ASSERT_TRUE(tryLockUser(5, LOCK_KIND_B));
    // Held in a unique_ptr so the tree can be removed before the second unlock, while the lock
    // entry stays.
    std::unique_ptr<TooDeepTree> deep(new TooDeepTree(lockDir(5) / "B"));
    ASSERT_TRUE(deep->ok());
    LogCapture log;

    EXPECT_EQ(UNLOCK_REMOVAL_FAILED, unlockUser(5, LOCK_KIND_B));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(Poco::Message::PRIO_ERROR, log.messages()[0].first);
    // The error text must name the lock directory.
    EXPECT_NE(std::string::npos, log.messages()[0].second.find(lockDir(5).string())) << log.messages()[0].second;
    EXPECT_TRUE(isUserLocked(5, LOCK_KIND_B));

    // With the deep chain gone, B's entry can be removed and the same release succeeds.
    deep.reset();
    EXPECT_EQ(UNLOCK_SUCCESSFUL, unlockUser(5, LOCK_KIND_B));
}

// In each of twenty rounds, sixteen threads are released together and exactly one tryLockUser on
// user 9 may return true, with none throwing. Each round ends by unlocking, so the next round
// races on a free lock.
TEST_F(UserLockTest, ExactlyOneOfSixteenThreadsWinsTheLock) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> go{false};
        std::atomic<int> winners{0};
        std::atomic<int> errors{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i) {
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                try {
                    if (tryLockUser(9, LOCK_KIND_B)) ++winners;
                } catch (...) {
                    ++errors;
                }
            });
        }
        go = true;
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(1, winners.load()) << "round " << round;
        ASSERT_EQ(0, errors.load());
        ASSERT_TRUE(isUserLocked(9, LOCK_KIND_B));
        ASSERT_EQ(UNLOCK_SUCCESSFUL, unlockUser(9, LOCK_KIND_B));
    }
}

// Eight forked children race for user 9's lock in each of five rounds. A child exits with 1 if it
// won, 0 if it lost and 2 if tryLockUser threw, so the sum of the codes counts the winners.
TEST_F(UserLockTest, ExactlyOneOfSeveralProcessesWinsTheLock) {
    for (int round = 0; round < 5; ++round) {
        int gate[2];
        ASSERT_EQ(0, pipe(gate));
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t pid = fork();
            ASSERT_NE(-1, pid);
            if (pid == 0) {
                // Each child closes its copy of the write end, so that only the parent's end keeps
                // the pipe open.
                close(gate[1]);
                char byte;
                // Every child blocks here until the parent closes the gate, then all race at once.
                (void)!read(gate[0], &byte, 1);
                int code = 2;
                try {
                    code = tryLockUser(9, LOCK_KIND_B) ? 1 : 0;
                } catch (...) {
                }
                // _exit ends the child at once, without running the forked copy's exit handlers or
                // destructors.
                _exit(code);
            }
            children.push_back(pid);
        }
        // Closing the parent's write end leaves no writer, so every blocked read returns at end of
        // file and all children go at once.
        close(gate[0]);
        close(gate[1]);
        int winners = 0;
        for (pid_t pid : children) {
            int status = 0;
            // Each child must have exited normally; exit code 2 means its tryLockUser threw.
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(2, WEXITSTATUS(status));
            winners += WEXITSTATUS(status);
        }
        EXPECT_EQ(1, winners) << "round " << round;
        EXPECT_TRUE(isUserLocked(9, LOCK_KIND_B));
        EXPECT_EQ(UNLOCK_SUCCESSFUL, unlockUser(9, LOCK_KIND_B));
    }
}

}  // namespace
