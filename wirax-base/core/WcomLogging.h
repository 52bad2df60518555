#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "wirax-base/core/WcomLoggingConf.h"

namespace spdlog {
class logger;
}

// The process's logging object. `initWith` starts logging once per process (later calls
// only count) and `shutDown` undoes one start; both run under one process-wide mutex.
// Once started, every statement of the glog-style front goes to the logger installed
// here as the library's default. Implementations: WcomFileLogging, WcomConsoleLogging.
class WcomLogging {
public:
    virtual ~WcomLogging();

    // Starts logging with `conf`. A place the logs cannot safely go is warned about on
    // standard error and the process runs on without that log; the file and console
    // implementations return true then too.
    virtual bool logInit(WcomLoggingConf conf) = 0;
    virtual bool isLogInited() = 0;
    // Makes the logger in use before the start the default again, writes out and stops
    // the logger made here, and drops every logger from the library's registry.
    virtual void logShutdown();
    virtual std::shared_ptr<std::string>& getCoreFileName() = 0;
    virtual std::shared_ptr<std::string> getLogName() = 0;
    // Keeps the library's thread pool alive for the rest of the process.
    virtual void detach();

    // The first call creates the object with `factory` and returns its logInit; later
    // calls only count and return true. An empty factory throws std::bad_function_call.
    static bool initWith(WcomLoggingConf conf, const std::function<WcomLogging*()>& factory);
    static void shutDown();
    static bool isLoggingReady();
    static void installSignalHandler();

    static int* _initRefCount;
    static std::atomic<bool>* _enableSingleInstance;
    static std::mutex* _initMtx;
    static WcomLogging* _instance;

protected:
    std::shared_ptr<spdlog::logger> fallbackLogger;
    std::shared_ptr<spdlog::logger> logger;

    // The start lines every implementation writes once its logger is the default.
    static void writeStartLines(const WcomLoggingConf& conf);
    // logDir + "/core-" + programName + "-" + startTime + "-" + pid + ".core"
    static std::shared_ptr<std::string> coreFileNameFor(const WcomLoggingConf& conf, const std::string& startTime,
                                                        int pid);
};

// Makes `logger` the library's default; the last 20 loggers ever made default stay alive
// for the rest of the process.
void setDefaultLogger(std::shared_ptr<spdlog::logger> logger);
// Registered with atexit by file logging: stops the process's logging object.
void loggingExitHandler();
