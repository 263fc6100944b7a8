#pragma once
// Test fixtures of the storage library's layout, lock and service tests: a temporary home directory that
// serviceManager points at, and a capture of the library's framework log lines.

#include "TorvikDB/ServiceManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace torvik_test {

namespace fs = boost::filesystem;

// A fresh directory below the system's temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / fs::unique_path("torvik-test-%%%%-%%%%-%%%%")) {
        fs::create_directory(path_);
    }
    ~TempDir() {
        boost::system::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Every case starts from a new serviceManager whose home directory is TEMP/home (created) and whose process
// name is "torvik_qyx_srv"; the manager is reset again afterwards so no database stays open.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Torvik::Service::ServiceManager::reset();
        fs::create_directory(home());
        Torvik::Service::ServiceManager::setEnvironment(home().string(), "torvik_qyx_srv");
    }
    void TearDown() override { Torvik::Service::ServiceManager::reset(); }

    fs::path home() const { return temp_.path() / "home"; }
    fs::path base() const { return home() / "torvik"; }
    fs::path users() const { return base() / "data" / "users"; }

    static void writeFile(const fs::path& path, const std::string& content = "x") {
        fs::ofstream out(path);
        out << content;
    }

    TempDir temp_;
};

// Records the messages of the named logger "TorvikDB" (where the library logs without an application)
// while it lives.
class LogCapture {
public:
    LogCapture() : channel_(new Recorder), logger_(Poco::Logger::get("TorvikDB")) {
        previousChannel_ = logger_.getChannel();
        previousLevel_ = logger_.getLevel();
        logger_.setChannel(channel_);
        logger_.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogCapture() {
        logger_.setChannel(previousChannel_);
        logger_.setLevel(previousLevel_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // (priority, text) of every message so far.
    std::vector<std::pair<Poco::Message::Priority, std::string>> messages() const {
        std::lock_guard<std::mutex> guard(channel_->mutex);
        return channel_->messages;
    }
    int countAt(Poco::Message::Priority priority) const {
        int count = 0;
        for (const auto& message : messages()) count += message.first == priority ? 1 : 0;
        return count;
    }

private:
    struct Recorder : Poco::Channel {
        void log(const Poco::Message& message) override {
            std::lock_guard<std::mutex> guard(mutex);
            messages.emplace_back(message.getPriority(), message.getText());
        }
        mutable std::mutex mutex;
        std::vector<std::pair<Poco::Message::Priority, std::string>> messages;
    };

    Poco::AutoPtr<Recorder> channel_;
    Poco::Logger& logger_;
    Poco::Channel::Ptr previousChannel_;
    int previousLevel_;
};

}  // namespace torvik_test
