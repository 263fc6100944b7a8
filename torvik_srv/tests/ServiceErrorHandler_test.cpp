// Exceptions that the framework's timer and thread pool pass to the error handler reach the log.
#include <gtest/gtest.h>

#include <stdexcept>

#include <Poco/Exception.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>

#include "ServiceErrorHandler.h"
#include "ServiceTestSupport.h"

using namespace Torvik;
using namespace TorvikSrvTest;

namespace {

// Each run throws, and the fixed-rate schedule keeps calling it. The logged text is the
// exception's display text, so it includes the path.
class FailingJob : public Poco::Util::TimerTask {
public:
    void run() override { throw Poco::FileException("job failed", "/some/path"); }
};

class FailingThread : public Poco::Runnable {
public:
    void run() override { throw std::runtime_error("worker failed"); }
};

// The TestApplication supplies the log that the tests count. The handler is installed only inside
// each test's ScopedErrorHandler scope.
class ServiceErrorHandlerTest : public ::testing::Test {
protected:
    TestApplication app;
    ServiceErrorHandler handler;
};

}  // namespace

TEST_F(ServiceErrorHandlerTest, TimerJobExceptionsAreLoggedAndTheJobRunsAgain)
{
    ScopedErrorHandler installed(handler);
    {
        Poco::Util::Timer timer;
        timer.scheduleAtFixedRate(new FailingJob, 0, 20);
        // Waiting for at least two logged errors shows that the timer ran the job again after its
        // first exception.
        ASSERT_TRUE(eventually([&] { return app.log().count("File access error: job failed: /some/path",
                                                             Poco::Message::PRIO_ERROR) >= 2; }));
        // The wait flag makes cancel block until the timer is cancelled. No run can then reach the
        // handler after its scope ends.
        timer.cancel(true);
    }
}

TEST_F(ServiceErrorHandlerTest, PoolThreadExceptionsAreLogged)
{
    ScopedErrorHandler installed(handler);
    // The pool has one thread. joinAll waits for the single body to throw and be handled before
    // the count, so exactly one error line is expected.
    Poco::ThreadPool pool(1, 1);
    FailingThread body;
    pool.start(body);
    pool.joinAll();
    EXPECT_EQ(app.log().count("worker failed", Poco::Message::PRIO_ERROR), 1);
}

TEST_F(ServiceErrorHandlerTest, ThePreviousHandlerComesBackAtTheEndOfTheScope)
{
    Poco::ErrorHandler* before = Poco::ErrorHandler::get();
    {
        ScopedErrorHandler installed(handler);
        EXPECT_EQ(Poco::ErrorHandler::get(), &handler);
    }
    EXPECT_EQ(Poco::ErrorHandler::get(), before);
}
