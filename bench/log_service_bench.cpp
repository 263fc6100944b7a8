// Rows per second written through LogService::writeLog, for one user and for two users in turn, beside the
// least SQLite itself needs for the same row: one prepared INSERT in a transaction of its own. All three write
// below one temporary directory, so they meet the same file system, and the ratios printed at the end compare
// the figures of this one run.

#include <TorvikDB/ServiceManager.h>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace fs = boost::filesystem;
using Torvik::Service::ServiceManager;
using Torvik::Service::serviceManager;

namespace {

const char* const MESSAGE = "hovanta's sync start.";
const char* const CODE = "10000101";

const char* const LOG_TABLE =
    "CREATE TABLE log (  id INTEGER PRIMARY KEY, status INTEGER NOT NULL DEFAULT 0, user_id INTEGER, type INTEGER "
    "DEFAULT 0, level INTEGER DEFAULT 0, code TEXT, message TEXT, register_datetime TEXT NOT NULL, update_datetime "
    "TEXT NOT NULL, process TEXT, line INTEGER, file TEXT, function TEXT, version_no INTEGER DEFAULT 1)";

// The directory the homes are made in: TORVIK_BENCH_DIR when set (to compare file systems), else the system's
// temporary directory.
fs::path benchRoot() {
    const char* root = std::getenv("TORVIK_BENCH_DIR");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::temp_directory_path();
}

// A home directory below benchRoot(), with serviceManager pointed at it.
class BenchHome {
public:
    BenchHome() : path(benchRoot() / fs::unique_path("torvik-bench-%%%%-%%%%")) {
        fs::create_directory(path);
        ServiceManager::reset();
        ServiceManager::setEnvironment(path.string(), "torvik_qyx_srv");
    }
    ~BenchHome() {
        ServiceManager::reset();
        boost::system::error_code ignored;
        fs::remove_all(path, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    fs::path path;
};

void BM_WriteLogOneUser(benchmark::State& state) {
    BenchHome home;
    serviceManager.logService.writeLog(30, CODE, MESSAGE, 30, 7);  // creates the month's database
    for (auto _ : state) serviceManager.logService.writeLog(30, CODE, MESSAGE, 30, 7);
    state.SetItemsProcessed(state.iterations());
}

// A worker's user and the system in turn: every row closes one database and opens the other.
void BM_WriteLogAlternatingUsers(benchmark::State& state) {
    BenchHome home;
    serviceManager.logService.writeLog(30, CODE, MESSAGE, 30, 7);
    serviceManager.logService.writeLog(30, CODE, MESSAGE, 30, 0);
    int userId = 7;
    for (auto _ : state) {
        serviceManager.logService.writeLog(30, CODE, MESSAGE, 30, userId);
        userId = userId == 7 ? 0 : 7;
    }
    state.SetItemsProcessed(state.iterations());
}

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_BareSqliteInsert(benchmark::State& state) {
    BenchHome home;
    sqlite3* db = nullptr;
    check(sqlite3_open((home.path / "bare").string().c_str(), &db), db);
    check(sqlite3_exec(db, LOG_TABLE, nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO log(status,user_id,type,level,code,message,register_datetime,"
                             "update_datetime,process) VALUES(10,7,30,30,?,?,datetime('now','localtime'),"
                             "datetime('now','localtime'),'torvik_qyx_srv')",
                             -1, &insert, nullptr),
          db);
    for (auto _ : state) {
        check(sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), db);
        sqlite3_bind_text(insert, 1, CODE, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, MESSAGE, -1, SQLITE_STATIC);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        check(sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr), db);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

// The rows commit to disk, so wall-clock time is what counts.
BENCHMARK(BM_BareSqliteInsert)->UseRealTime();
BENCHMARK(BM_WriteLogOneUser)->UseRealTime();
BENCHMARK(BM_WriteLogAlternatingUsers)->UseRealTime();

// The console report, followed by each log-service figure as a fraction of the bare insert's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the mean stands for the benchmark; without, its one run.
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate ? run.aggregate_name != "mean" : means.count(run.run_name.function_name) > 0) continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            rates[run.run_name.function_name] = rate->second.value;
            if (aggregate) means.insert(run.run_name.function_name);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto bare = rates.find("BM_BareSqliteInsert");
        if (bare == rates.end() || bare->second <= 0) return;
        for (const char* name : {"BM_WriteLogOneUser", "BM_WriteLogAlternatingUsers"}) {
            const auto rate = rates.find(name);
            if (rate != rates.end())
                std::printf("%s / BM_BareSqliteInsert = %.2f\n", name, rate->second / bare->second);
        }
    }

private:
    std::map<std::string, double> rates;
    std::set<std::string> means;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
