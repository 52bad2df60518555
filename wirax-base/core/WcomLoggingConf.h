#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The logging configuration record, filled by the tool's start-up and copied whenever it
// is passed. It carries no configuration values other than the logging ones below.
struct WcomLoggingConf {
    std::shared_ptr<std::string> logDir;       // log files and the core-info file
    std::shared_ptr<std::string> programName;  // file names and the cleaner's prefix
    int32_t logLevel = 2;                      // file logging: below 2 warn, otherwise info
    int32_t verboseLevel = 0;                  // above 0: process verbosity, level debug
    bool syncFlush = false;                    // synchronous, flushed per message
    bool enableMinicore = false;               // fatal-signal handler
    bool enableCleaner = false;                // log cleaner on the log directory
    bool enableSingleInstance = false;         // logging is never stopped once started
    std::shared_ptr<std::string> version;
    std::shared_ptr<std::string> gitRevision;
    int32_t maxFiles = 3;        // rotated files kept besides the current one
    bool optimizeQueue = false;  // no effect
    std::shared_ptr<std::string> pattern = std::make_shared<std::string>("%L%m%d %H:%M:%S.%f %t %@] %v");

    WcomLoggingConf() = default;
    // The mode is chosen by syncFlush alone; asyncLogger is not kept.
    WcomLoggingConf(std::shared_ptr<std::string> logDir, std::shared_ptr<std::string> programName, int32_t logLevel,
                    int32_t verboseLevel, bool syncFlush, bool asyncLogger, bool enableMinicore, bool enableCleaner,
                    std::shared_ptr<std::string> version, std::shared_ptr<std::string> gitRevision)
        : logDir(std::move(logDir)),
          programName(std::move(programName)),
          logLevel(logLevel),
          verboseLevel(verboseLevel),
          syncFlush(syncFlush),
          enableMinicore(enableMinicore),
          enableCleaner(enableCleaner),
          version(std::move(version)),
          gitRevision(std::move(gitRevision)) {
        (void)asyncLogger;
    }
};
