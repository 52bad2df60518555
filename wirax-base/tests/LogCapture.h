/*
 * Swaps the process-wide spdlog default logger and the SyncLogger working part for ones that write
 * into strings, and puts the earlier ones back on destruction. Reading the capture joins the two
 * strings, after the safe-log lines have been brought into the shape the spdlog pattern gives.
 * Since the swapped state is global, nested objects must end in the reverse order of their
 * construction. The verbosity scope saves and restores in the same way.
 */
#pragma once

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/SyncLogger.h"

// Routes the default logger and the safe logger into strings for the life of the object,
// so a test can read what was reported. Lines read "<level>|<text>" for both.
class LogCapture {
public:
    LogCapture() : previous_(spdlog::default_logger()), previousSync_(SyncLogger::getInstance()->getImpl()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("%l|%v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);

        auto impl = std::make_shared<SyncLoggerImpl>();
        impl->toBackends = true;
        impl->backends.push_back(std::make_shared<LogBackend>(&syncStream_, 0, false));
        SyncLogger::getInstance()->setImpl(impl);
    }
    ~LogCapture() {
        SyncLogger::getInstance()->setImpl(previousSync_);
        spdlog::set_default_logger(previous_);
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The spdlog lines come first and the safe-log lines after them, so the order between the two
    // groups says nothing about time.
    std::string text() const { return stream_.str() + safeLogText(); }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

private:
    // Safe-log lines ("E12/16 20:01:02  file.cpp:12 text") in the "<level>|<text>" shape.
    std::string safeLogText() const {
        std::istringstream lines(syncStream_.str());
        std::string line;
        std::string out;
        while (std::getline(lines, line)) {
            // In "E12/16 20:01:02  file.cpp:12 text" the gap is at 15, the search from 17 passes
            // over "file.cpp:12" and stops at the space at 28, and the result is "error|text".
            const auto gap = line.find("  ");
            const auto textStart = gap == std::string::npos ? std::string::npos : line.find(' ', gap + 2);
            if (line.empty() || textStart == std::string::npos) {
                // Blank lines and lines without the gap are kept as they are.
                out += line + "\n";
                continue;
            }
            const char* level = line[0] == 'I'   ? "info"
                                : line[0] == 'W' ? "warning"
                                : line[0] == 'E' ? "error"
                                                 : "critical";
            out += std::string(level) + "|" + line.substr(textStart + 1) + "\n";
        }
        return out;
    }

    // The sink and the backend write into these two streams, so the destructor restores the
    // earlier loggers while both still exist.
    std::ostringstream stream_;
    std::ostringstream syncStream_;
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<SyncLoggerImpl> previousSync_;
};

// Sets the process verbosity (VLOG level) for the life of the object.
class VerbosityScope {
public:
    explicit VerbosityScope(int v) : saved_(wcomlog::verbosity()) { wcomlog::setVerbosity(v); }
    ~VerbosityScope() { wcomlog::setVerbosity(saved_); }
    VerbosityScope(const VerbosityScope&) = delete;
    VerbosityScope& operator=(const VerbosityScope&) = delete;

private:
    int saved_;
};
