// The server application in this process: the home-directory rule, and the stop when the stop record
// cannot be written.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Util/MapConfiguration.h>

#include "ServiceConstants.h"
#include "ServiceRecord.h"
#include "ServiceTestSupport.h"
#include "TorvikDB/RetryPolicy.h"
#include "TorvikDB/ServiceManager.h"
#include "TorvikServer.h"

using namespace Torvik;
using namespace TorvikSrvTest;

namespace {

std::string homeFor(const std::vector<std::pair<std::string, std::string>>& keys)
{
    Poco::AutoPtr<Poco::Util::MapConfiguration> config(new Poco::Util::MapConfiguration);
    for (const auto& key : keys) config->setString(key.first, key.second);
    return homeDirectoryFromConfig(*config);
}

int threadsOfThisProcess()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

}  // namespace

TEST(HomeDirectory, RuleTable)
{
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"hovantas.home", "/srv/hov"}}, "/srv/hov"},
        {{{"hovantas.home", "/srv/hov/"}}, "/srv/hov"},
        {{{"hovantas.home", "/srv/with blank/"}}, "/srv/with blank"},
        {{{"hovantas.home", "/"}}, "/"},
        {{{"hovantas.home", "rel/home"}}, cwd + "/rel/home"},
        {{{"hovantas.home", "/srv/hov"}, {"application.dir", "/opt/x/torvik/bin/"}}, "/srv/hov"},
        {{{"application.dir", "/opt/x/torvik/bin/"}}, "/opt/x"},
        {{{"application.dir", "/torvik/bin/"}}, "/"},
        {{{"application.dir", "/bin/"}}, "/"},
        {{}, fs::path(cwd).parent_path().parent_path().string()},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& key : c.keys) label += key.first + "=" + key.second + " ";
        EXPECT_EQ(homeFor(c.keys), c.expected.empty() ? "/" : c.expected) << label;
    }
}

TEST(HomeDirectory, EmptyTextIsRefused)
{
    EXPECT_THROW(homeFor({{"hovantas.home", ""}}), Poco::InvalidArgumentException);
}

namespace {

// A server whose termination request is played by the test: before it "arrives", the log tree is replaced
// by a regular file after a record for a user, so that the stop record (for the system) cannot be written.
class BrokenStopServer : public TorvikServer {
public:
    explicit BrokenStopServer(RecordingChannel& log) : log(log) {}

protected:
    void waitForTerminationRequest() override
    {
        eventually([&] { return log.containsPrefix("REMOVE PASSING FILES "); });
        writeServiceRecord(5, LOG_CODE_SYNC_START, LOG_MESSAGE_SYNC_START);
        const fs::path logTree = fs::path(Service::serviceManager.homeDirectory) / "torvik" / "data" / "log";
        fs::remove_all(logTree);
        std::ofstream(logTree.string()) << "not a directory";
    }

private:
    RecordingChannel& log;
};

}  // namespace

TEST(TorvikServerStop, AFailedStopRecordStillStopsTheMainTaskBeforeMainEnds)
{
    ScratchDir home;
    Service::ServiceManager::reset();
    DB::RetryPolicy::instance().setAttempts(2);
    DB::RetryPolicy::instance().setPause(std::chrono::milliseconds(1));
    Poco::AutoPtr<RecordingChannel> log(new RecordingChannel);
    const int threadsBefore = threadsOfThisProcess();
    int rc = -1;
    {
        BrokenStopServer server(*log);
        Poco::Logger::root().setChannel(log);
        Poco::Logger::root().setLevel(Poco::Message::PRIO_TRACE);
        const std::string program = (home.path() / "torvik" / "bin" / "torvik_qyx_srv").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        rc = server.runCommandLine(1, argv.data());
    }
    Service::ServiceManager::reset();
    DB::RetryPolicy::instance().reset();

    EXPECT_EQ(rc, 70);
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    // The workers ended (the main task ran its stop sequence) before the application shut down.
    const auto texts = log->texts();
    auto shuttingDown = std::find(texts.begin(), texts.end(), "shutting down");
    ASSERT_NE(shuttingDown, texts.end());
    EXPECT_EQ(std::count(texts.begin(), shuttingDown, "ERROR GETTING NOTIFICATION FROM QUEUE."), 3);
    // The failure itself is what the framework logs for an exception that leaves main.
    bool failureLogged = false;
    for (const auto& line : log->snapshot()) {
        failureLogged |= line.priority == Poco::Message::PRIO_ERROR && line.text.find("log") != std::string::npos &&
                         line.text.find("ERROR GETTING") == std::string::npos;
    }
    EXPECT_TRUE(failureLogged);
}
