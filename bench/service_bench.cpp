// Users synchronised per second with 8 workers and companion programs that exit at once, beside the bare
// cost of starting and waiting for the same four programs per user on 8 threads. The difference is what the
// service adds per user: the queue, the lock directory, the maintenance test, the two records and the status
// file. Both run in one process, one after the other, against the same programs; the ratio is printed last.
//
// The home directory lies in the temporary directory. Each record is one committed SQLite transaction under
// the log service's one mutex, so on a disk the commit latency of the log databases caps the service's rate;
// run with TMPDIR=/dev/shm to see the service's own cost apart from the disk.
//
//   bench_service [--users=N] [google benchmark flags]

#include <benchmark/benchmark.h>

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/NullChannel.h>
#include <Poco/Thread.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ProcessNotification.h"
#include "ProcessQueue.h"
#include "ProcessWorker.h"
#include "ProgramLauncher.h"
#include "TorvikDB/PathKind.h"
#include "TorvikDB/ServiceManager.h"

namespace {

constexpr int WORKERS = 8;
int usersPerIteration = 64;

// A home directory with companion programs that exit at once.
class BenchHome {
public:
    BenchHome() {
        path_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("torvik-bench-%%%%-%%%%");
        boost::filesystem::create_directories(path_);
        Torvik::Service::ServiceManager::setEnvironment(path_.string(), "torvik_qyx_srv");
        for (const std::string& name : {PATH_NAME_CD_PROGRAM, PATH_NAME_HV_PROGRAM}) {
            boost::filesystem::path program = boost::filesystem::path(systemPath(PATH_BIN)) / name;
            std::ofstream(program.string()) << "#!/bin/sh\nexit 0\n";
            boost::filesystem::permissions(program, boost::filesystem::owner_all);
        }
    }
    ~BenchHome() {
        Torvik::Service::ServiceManager::reset();
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    std::string str() const { return path_.string(); }

private:
    boost::filesystem::path path_;
};

BenchHome& home() {
    static BenchHome instance;
    return instance;
}

Poco::Logger& quietLogger() {
    // The service's usual level: no trace lines.
    static Poco::Logger& logger = [] () -> Poco::Logger& {
        Poco::Logger& l = Poco::Logger::get("service-bench");
        l.setChannel(new Poco::NullChannel);
        l.setLevel(Poco::Message::PRIO_INFORMATION);
        return l;
    }();
    return logger;
}

// The service: a queue and 8 workers; each iteration queues the users and waits until all are done.
void BM_ServiceWorkers(benchmark::State& state) {
    home();
    Torvik::ProcessQueue queue;
    std::vector<Poco::AutoPtr<Torvik::ProcessWorker>> workers;
    std::vector<std::unique_ptr<Poco::Thread>> threads;
    for (int n = 1; n <= WORKERS; ++n) {
        workers.emplace_back(new Torvik::ProcessWorker(n, &queue, 10, &quietLogger()));
        threads.push_back(std::make_unique<Poco::Thread>());
        threads.back()->start(*workers.back());
    }
    auto runAll = [&] {
        for (int id = 1; id <= usersPerIteration; ++id) queue.enqueueUser(new Torvik::ProcessNotification(id));
        while (!queue.queuedIds().empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    runAll();  // the users' log databases exist from here on, as in a running service
    for (auto _ : state) runAll();
    queue.wakeUpAll();
    for (auto& thread : threads) thread->join();
    state.SetItemsProcessed(state.iterations() * usersPerIteration);
}

// The bare cost: the same four programs per user, with the same arguments, from 8 threads.
void BM_BarePrograms(benchmark::State& state) {
    home();
    const std::string bin = systemPath(PATH_BIN);
    const std::string cd = systemPath(PATH_CD_PROGRAM);
    const std::string hv = systemPath(PATH_HV_PROGRAM);
    const std::string homeDirectory = home().str();
    for (auto _ : state) {
        std::atomic<int> next{1};
        std::vector<std::thread> threads;
        for (int t = 0; t < WORKERS; ++t) {
            threads.emplace_back([&] {
                for (int id = next++; id <= usersPerIteration; id = next++) {
                    const std::vector<std::string> arguments = {"--HOME", homeDirectory, "--USERS-ID",
                                                                std::to_string(id)};
                    for (const std::string* program : {&cd, &hv, &cd, &hv}) {
                        if (Torvik::runProgram(*program, arguments, bin) != 0) break;
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    state.SetItemsProcessed(state.iterations() * usersPerIteration);
}

BENCHMARK(BM_BarePrograms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServiceWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints what the console reporter prints, then the two rates side by side with their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto bare = rates.find("BM_BarePrograms/real_time");
        auto service = rates.find("BM_ServiceWorkers/real_time");
        if (bare == rates.end() || service == rates.end() || bare->second <= 0) return;
        std::cout << "users per second: bare " << bare->second << ", service " << service->second
                  << ", ratio " << service->second / bare->second << "\n";
    }

private:
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--users=", 8) == 0) usersPerIteration = std::max(1, std::atoi(argv[i] + 8));
        else rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
