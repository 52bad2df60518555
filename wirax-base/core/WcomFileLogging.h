#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "wirax-base/core/WcomLogging.h"

class WcomLogCleaner;

// File logging: one log file per process in the configured directory, named
// program-YYYYmmdd-HHMMSS-pid.LOG, with a link program.LOG to the newest, rotation by
// size, a synchronous (flushed per message) or an asynchronous writer, the standard line
// pattern, and optionally the fatal-signal handler and a log cleaner.
// The directory is created with mode 0755 less the umask (never writable by others) and is refused when it is
// a link, belongs to another user or is writable by others; the process then runs without a
// file log (a warning on standard error) and logInit still returns true.
class WcomFileLogging : public WcomLogging {
public:
    static constexpr size_t kSyncMaxFileSize = 201326592;   // 192 MiB
    static constexpr size_t kAsyncMaxFileSize = 536870912;  // 512 MiB
    static constexpr size_t kQueueSize = 10000;

    bool logInit(WcomLoggingConf conf) override;
    bool isLogInited() override { return logInited; }
    std::shared_ptr<std::string>& getCoreFileName() override { return coreFileName; }
    std::shared_ptr<std::string> getLogName() override { return logName; }

protected:
    // The size at which the current file rotates.
    virtual size_t maxFileSize(bool syncFlush) const { return syncFlush ? kSyncMaxFileSize : kAsyncMaxFileSize; }

private:
    bool doLogInit(WcomLoggingConf conf);
    bool doLogInitInternal(const WcomLoggingConf& conf);

    std::shared_ptr<std::string> logName;
    std::shared_ptr<std::string> coreFileName;
    bool logInited = false;
    std::shared_ptr<std::string> logDir;
    WcomLogCleaner* logCleaner = nullptr;  // runs until the process ends
};
