#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "wirax-base/core/LogBackend.h"

// The working part of the safe logger: where lines go and which are dropped.
struct SyncLoggerImpl {
    bool flushEveryLine = false;
    bool toBackends = false;  // clear: level 0 to standard output, others to standard error
    int minLevel = 0;
    std::vector<std::shared_ptr<LogBackend>> backends;
};

// The safe logger: a small synchronous process-wide logger that works before, beside
// and independently of the main logging. Every line is written at once, in the calling
// thread, under one lock, to each backend in order; levels are 0 INFO, 1 WARNING,
// 2 ERROR, 3 FATAL. `initWith` with the switch on opens the safe log
// "/tmp/wdo_safelog_" + euid + "_" + program + "_info.log" (never through a link, mode
// 0600, only a regular file of this user) and truncates it.
// Line: level letter, month, '/', day, ' ', HH:MM:SS, two spaces, file:line, ' ', text.
class SyncLogger {
public:
    static SyncLogger* getInstance();

    void setImpl(std::shared_ptr<SyncLoggerImpl> impl);
    std::shared_ptr<SyncLoggerImpl> getImpl();
    static void initWith(const char* file, int line, const std::shared_ptr<std::string>& program, bool toFile);
    void init(const std::shared_ptr<std::string>& path, int level, bool flush);
    static void initWithFilePath(const std::shared_ptr<std::string>& path, int level, bool flush);
    static void initWithIOStream(std::ostream& out, std::ostream& err, bool flush);
    std::shared_ptr<LogBackend> addOutputStream(std::ostream& out, int level, bool flush);
    std::shared_ptr<LogBackend> addLogFileOutputStream(const std::shared_ptr<std::string>& path, bool append, int level,
                                                       bool flush);
    void log(const char* file, int line, int level, const char* text);
    void log(const char* file, int line, int level, const std::string& text);
    void flushAllStreams();
    void stop();
    static void shutDown();

    // The safe log's path for a program: empty when the name would leave /tmp.
    static std::string safeLogPath(const std::string& program);

private:
    SyncLogger();
    void initLocked(const std::shared_ptr<std::string>& path, int level, bool flush);
    void logLocked(const char* file, int line, int level, const char* text);
    void stopLocked();

    bool initialized = false;
    std::shared_ptr<SyncLoggerImpl> impl;
    static std::mutex _m;
};
