/*
 * Tests runProgram, which starts a program with an argument list in a working directory and
 * returns its status, mostly by running shell scripts in a temporary directory. The tests check
 * four things. Arguments and the directory reach the child unchanged. Exit codes and deaths by
 * signal come back as distinct values. A program that cannot start throws ProgramRunException
 * naming the program and the system error. The child inherits no blocked or ignored signals and no
 * descriptors beyond 0 to 2, and concurrent calls from many threads each get their own status.
 */
#include "ProgramLauncher.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

using Torvik::ProgramRunException;
using Torvik::runProgram;
using TorvikTest::readFile;
using TorvikTest::TempDir;
using TorvikTest::writeExecutable;

namespace {

// Splits text at newlines without keeping them; a trailing newline adds no empty element, so
// "a\nb\n" gives {"a","b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TEST(ProgramLauncher, PassesEveryArgumentUnchangedAndRunsInTheWorkingDirectory) {
    TempDir dir("launcher");
    // The blank in the directory name checks that neither the program path nor the working
    // directory gets split into words.
    boost::filesystem::path work = dir.path() / "bin with blank";
    boost::filesystem::create_directory(work);
    boost::filesystem::path program = work / "echo_args";
    // The script writes $0, its current directory, its argument count and each argument in
    // brackets to "out" beside itself, so an empty argument shows as [].
    writeExecutable(program,
                    "#!/bin/sh\n"
                    "{ printf '%s\\n' \"$0\"; pwd; printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; "
                    "done; } > \"$(dirname \"$0\")/out\"\n");

    // The empty last argument must survive as an argument of its own, which is why the expected
    // count is 6, not 5.
    std::vector<std::string> arguments = {"--HOME", "/home/with blank/x", "--USERS-ID", "42", "\"quoted\"", ""};
    EXPECT_EQ(0, runProgram(program.string(), arguments, work.string()));

    std::vector<std::string> expected = {program.string(), work.string(), "6", "[--HOME]", "[/home/with blank/x]",
                                         "[--USERS-ID]", "[42]", "[\"quoted\"]", "[]"};
    EXPECT_EQ(expected, lines(readFile(work / "out")));
}

TEST(ProgramLauncher, ReportsExitCodesAndSignalsAsNonZero) {
    TempDir dir("launcher");
    struct Case {
        const char* script;
        int expected;
    };
    // kill $$ makes the shell kill itself, so the launcher sees a termination by signal rather
    // than an exit.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 5", 5},
        {"exit 255", 255},
        {"kill -TERM $$", Torvik::SIGNALLED_EXIT_BASE + SIGTERM},
        {"kill -KILL $$", Torvik::SIGNALLED_EXIT_BASE + SIGKILL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, runProgram("/bin/sh", {"-c", c.script}, dir.str())) << c.script;
    }
}

TEST(ProgramLauncher, AProgramThatCannotStartThrows) {
    TempDir dir("launcher");
    writeExecutable(dir.path() / "ok", "#!/bin/sh\nexit 0\n");
    TorvikTest::writeFile(dir.path() / "not_executable", "#!/bin/sh\nexit 0\n");
    // Leaving only owner read removes execute permission, so the file exists but exec fails with
    // "Permission denied".
    boost::filesystem::permissions(dir.path() / "not_executable", boost::filesystem::owner_read);

    struct Case {
        std::string program;
        std::string workingDirectory;
        std::string expectedInText;
    };
    // The third case has a runnable program but a missing working directory, so a failed directory
    // change must also throw, naming the program, rather than returning an exit code.
    const Case cases[] = {
        {(dir.path() / "missing").string(), dir.str(), "No such file"},
        {(dir.path() / "not_executable").string(), dir.str(), "Permission denied"},
        {(dir.path() / "ok").string(), (dir.path() / "no_such_dir").string(), "No such file"},
    };
    for (const Case& c : cases) {
        try {
            runProgram(c.program, {"--HOME", "x"}, c.workingDirectory);
            // Reached only when runProgram returns normally, which none of these cases may do.
            ADD_FAILURE() << "no exception for " << c.program;
        } catch (const ProgramRunException& e) {
            std::string what = e.what();
            EXPECT_NE(std::string::npos, what.find(c.program)) << what;
            EXPECT_NE(std::string::npos, what.find(c.expectedInText)) << what;
            EXPECT_EQ(what, e.displayText());
        }
    }
}

TEST(ProgramLauncher, ChildStartsWithCleanSignalStateAndOnlyStandardDescriptors) {
    TempDir dir("launcher");
    // A descriptor opened without close-on-exec and a blocked and an ignored signal in the parent, as the
    // service has them (it blocks its termination signals in every thread).
    int leaked = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are taken, so a fresh open gets 3 or more; it must not show up in the
    // child's list.
    ASSERT_GE(leaked, 3);
    sigset_t block, previousMask;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    // Only this thread's mask changes; the old one is kept so it can be restored.
    pthread_sigmask(SIG_BLOCK, &block, &previousMask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousUsr1 {};
    // exec keeps ignored signals ignored, so SIGUSR1 shows whether the launcher resets
    // dispositions in the child.
    sigaction(SIGUSR1, &ignore, &previousUsr1);

    std::string out = (dir.path() / "state").string();
    // The shell reads its own signal state with builtins before anything else (it blocks every signal for a
    // moment around each fork, and clears its mask when it execs), then lists its descriptors from a child.
    int rc = runProgram("/bin/sh",
                        {"-c",
                         "exec > \"$1\"; while read -r key value; do case $key in SigBlk:|SigIgn:) printf "
                         "'%s %s\\n' \"$key\" \"$value\";; esac; done < /proc/$$/status; ls /proc/$$/fd; exit 0",
                         "sh", out},
                        dir.str());

    // Restored before any ASSERT, because a failing ASSERT returns early and would leave the mask
    // and SIGUSR1 changed for later tests.
    sigaction(SIGUSR1, &previousUsr1, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::close(leaked);

    ASSERT_EQ(0, rc);
    std::vector<std::string> state = lines(readFile(out));
    // Two status lines plus the descriptors 0, 1 and 2; a leaked descriptor would make six lines.
    ASSERT_EQ(5u, state.size());
    EXPECT_EQ("SigBlk: 0000000000000000", state[0]);
    // glibc's spawn leaves its two internal real-time signals (32 and 33, which no program may use) ignored;
    // every signal a program can use must be at its default.
    ASSERT_EQ(0u, state[1].rfind("SigIgn: ", 0));
    // substr(8) drops the "SigIgn: " prefix and parses the rest as a hexadecimal mask.
    unsigned long long ignored = std::stoull(state[1].substr(8), nullptr, 16);
    EXPECT_EQ(0u, ignored & ~0x180000000ULL) << state[1];
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), std::vector<std::string>(state.begin() + 2, state.end()));
}

TEST(ProgramLauncher, ManyThreadsRunProgramsAtOnce) {
    TempDir dir("launcher");
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed; -1 marks a slot that was never
    // written.
    std::vector<int> codes(16, -1);
    for (int i = 0; i < 16; ++i) {
        // Thread i expects exit code i, so a status handed to the wrong caller shows up as a
        // mismatch.
        threads.emplace_back([&, i] { codes[i] = runProgram("/bin/sh", {"-c", "exit " + std::to_string(i)}, dir.str()); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i, codes[i]);
}
