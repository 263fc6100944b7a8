#include "ProcessWorker.h"

#include <ctime>

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include "ProcessQueue.h"

namespace Torvik {

ProcessWorker::ProcessWorker(int number, ProcessQueue* queue, int maxErrorCount, Poco::Logger* logger)
    : number(number), name(Poco::format("Worker %d", number)), queue(queue), maxErrorCount(maxErrorCount),
      logger(logger)
{
}

ProcessWorker::~ProcessWorker() = default;

void ProcessWorker::run()
{
    // Placeholder until the worker lands: drains nothing and ends at the stop like an idle worker.
    while (queue->waitDequeueNotification()) {
    }
    logger->error("ERROR GETTING NOTIFICATION FROM QUEUE.");
}

void ProcessWorker::processUser(int) {}

bool ProcessWorker::canProcess() { return true; }

void ProcessWorker::runCommands(int) {}

void ProcessWorker::releaseStaleUserLock(int) {}

void ProcessWorker::writeWorkerStatus() {}

std::string currentDateTimeString()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[255];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace Torvik
