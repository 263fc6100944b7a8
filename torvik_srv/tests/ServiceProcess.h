// Test support for end-to-end tests of the real program: a child process with its own working directory,
// environment and output files, which the test can signal and wait for with a time limit; and a temporary
// installation with the program copied into its bin directory, a configuration file beside it that sends the
// log to a file as "<priority>|<text>" lines, and readers for that log and the system's log records.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"

extern char** environ;

namespace TorvikSrvTest {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const fs::path& workingDir,
                 const fs::path& outputPrefix)
    {
        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& text : argvText) argv.push_back(const_cast<char*>(text.c_str()));
        argv.push_back(nullptr);

        const std::string out = outputPrefix.string() + ".stdout";
        const std::string err = outputPrefix.string() + ".stderr";
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (chdir(workingDir.c_str()) != 0) _exit(127);
            int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ChildProcess()
    {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            int status;
            waitpid(pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) { ::kill(pid, number); }

    // The exit code, or -1 when the process has not ended within `limit` (it is then killed), or 128 plus
    // the signal number when a signal ended it.
    int wait(std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                exited = true;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                exited = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

inline std::string currentMonth()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m", &local);
    return text;
}

// A temporary installation: HOME/torvik/bin holds a copy of the program and its configuration file.
class Installation {
public:
    explicit Installation(const std::string& label = "torvik srv e2e")
        : root(label), home(root.path() / "home dir"), bin(home / "torvik" / "bin"),
          program(bin / "torvik_qyx_srv"), logFile(root.path() / "service.log")
    {
        fs::create_directories(bin);
        fs::copy_file(TORVIK_SRV_PROGRAM, program);
        fs::permissions(program, fs::owner_all);
    }

    // Writes the configuration file beside the program: the given lines after the file logging.
    void configure(const std::vector<std::string>& lines = {})
    {
        std::ofstream out((bin / "torvik_qyx_srv.properties").string());
        out << "logging.loggers.root.channel = file\n"
            << "logging.loggers.root.level = trace\n"
            << "logging.channels.file.class = FileChannel\n"
            << "logging.channels.file.path = " << logFile.string() << "\n"
            << "logging.channels.file.formatter.class = PatternFormatter\n"
            << "logging.channels.file.formatter.pattern = %p|%t\n";
        for (const auto& line : lines) out << line << "\n";
    }

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args = {}, const std::string& tag = "run")
    {
        return std::make_unique<ChildProcess>(program.string(), args, root.path(), root.path() / tag);
    }

    std::vector<std::string> logLines() const
    {
        std::ifstream in(logFile.string());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The log without the framework's own debug lines about its subsystems.
    std::vector<std::string> serviceLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : logLines()) {
            if (line.find("subsystem: ") == std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    int countLines(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : logLines()) n += l == line;
        return n;
    }

    bool hasLine(const std::string& line) const { return countLines(line) > 0; }

    bool hasLineStarting(const std::string& prefix) const
    {
        for (const auto& l : logLines()) {
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

    // Waits until the main task idles (its last schedule trace is written).
    bool waitUntilRunning(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) const
    {
        return eventually([&] { return hasLineStarting("Trace|REMOVE PASSING FILES "); }, limit);
    }

    fs::path systemLogDatabase() const { return home / "torvik" / "data" / "log" / currentMonth() / "system"; }

    // code|message|user_id|process|status|level|type of every row of the system's records, in order.
    std::vector<std::string> systemRecords() const
    {
        std::vector<std::string> result;
        if (!fs::exists(systemLogDatabase())) return result;
        Database db(systemLogDatabase());
        for (const auto& row : db.rows("SELECT code,message,user_id,process,status,level,type FROM log ORDER BY id")) {
            std::string text;
            for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i];
            result.push_back(text);
        }
        return result;
    }

    std::string readOutput(const std::string& tag, const std::string& stream) const
    {
        std::ifstream in((root.path() / (tag + "." + stream)).string());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchDir root;
    fs::path home, bin, program, logFile;
};

}  // namespace TorvikSrvTest
