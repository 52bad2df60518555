#pragma once

#include <memory>
#include <string>

#include "wirax-base/core/WcomLogging.h"

// Console logging: every line goes to standard output (in colour on a colour terminal),
// synchronously or through the logging library's thread pool. A critical line goes to
// standard error and ends the process with exit code 1. No file is written; the
// core-info file of the fatal-signal handler is named as for file logging.
// The console logger stays the default logger after a shut-down.
class WcomConsoleLogging : public WcomLogging {
public:
    bool logInit(WcomLoggingConf conf) override;
    bool isLogInited() override { return logInited; }
    std::shared_ptr<std::string>& getCoreFileName() override { return coreFileName; }
    std::shared_ptr<std::string> getLogName() override { return logName; }

private:
    void doLogInit(WcomLoggingConf conf);

    std::shared_ptr<std::string> logName;
    std::shared_ptr<std::string> coreFileName;
    bool logInited = false;
};
