#include "wirax-base/core/WcomLogging.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <list>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFatalSignalHandler.h"
#include "wirax-base/core/WcomLogLibrary.h"
#include "wirax-base/core/WcomNullText.h"

// Created once and never freed: they stay valid while static objects are destroyed.
int* WcomLogging::_initRefCount = new int(0);
std::atomic<bool>* WcomLogging::_enableSingleInstance = new std::atomic<bool>(false);
std::mutex* WcomLogging::_initMtx = new std::mutex;
WcomLogging* WcomLogging::_instance = nullptr;

namespace {

constexpr size_t kDefaultLoggerHistory = 20;

std::mutex* defaultLoggerMtx = new std::mutex;
std::list<std::shared_ptr<spdlog::logger>>* defaultLoggerHistoryHolder = nullptr;
std::shared_ptr<spdlog::details::thread_pool>* spdlogTpHolder = nullptr;

// Run by the fatal-signal handler's helper thread after a crash report.
void loggingFlushAfterCrash() {
    if (WcomLogging* instance = WcomLogging::_instance) {
        instance->logShutdown();
    }
}

}  // namespace

void setDefaultLogger(std::shared_ptr<spdlog::logger> logger) {
    std::lock_guard<std::mutex> lock(*defaultLoggerMtx);
    if (defaultLoggerHistoryHolder == nullptr) {
        defaultLoggerHistoryHolder = new std::list<std::shared_ptr<spdlog::logger>>();
    }
    defaultLoggerHistoryHolder->push_back(logger);
    if (defaultLoggerHistoryHolder->size() > kDefaultLoggerHistory) {
        defaultLoggerHistoryHolder->pop_front();
    }
    WcomLogLibrary::watchRegistry();
    spdlog::set_default_logger(std::move(logger));
}

void loggingExitHandler() {
    if (WcomLogging* instance = WcomLogging::_instance) {
        instance->logShutdown();
    }
}

WcomLogging::~WcomLogging() = default;

bool WcomLogging::initWith(WcomLoggingConf conf, const std::function<WcomLogging*()>& factory) {
    std::lock_guard<std::mutex> lock(*_initMtx);
    if ((*_initRefCount)++ != 0) {
        return true;
    }
    WcomLogging* created = nullptr;
    try {
        created = factory();
    } catch (...) {
        --*_initRefCount;  // a start that never happened is not counted
        throw;
    }
    if (created == nullptr) {
        --*_initRefCount;
        return false;
    }
    _instance = created;
    return _instance->logInit(std::move(conf));
}

void WcomLogging::shutDown() {
    std::lock_guard<std::mutex> lock(*_initMtx);
    const int floor = _enableSingleInstance->load() ? 1 : 0;
    if (*_initRefCount <= floor) {
        return;
    }
    if (--*_initRefCount == 0 && _instance != nullptr) {
        WcomFatalSignalHandler::setCoreFileName(nullptr);
        _instance->logShutdown();
        delete _instance;
        _instance = nullptr;
    }
}

bool WcomLogging::isLoggingReady() { return _instance != nullptr && _instance->isLogInited(); }

void WcomLogging::installSignalHandler() {
    WcomFatalSignalHandler::setFlushFunction(loggingFlushAfterCrash);
    WcomFatalSignalHandler::install();
}

void WcomLogging::logShutdown() {
    if (fallbackLogger && !WcomLogLibrary::isShutdown()) {
        setDefaultLogger(fallbackLogger);
    }
    if (logger) {
        if (auto asyncLogger = std::dynamic_pointer_cast<spdlog::async_logger>(logger)) {
            WcomLogLibrary::flushLogAndTerminateTp(asyncLogger);
        } else {
            logger->flush();
        }
        logger.reset();
    }
    if (WcomLogLibrary::isShutdown()) {
        return;
    }
    spdlog::drop_all();
    if (fallbackLogger) {
        setDefaultLogger(fallbackLogger);
        fallbackLogger.reset();
    }
}

void WcomLogging::detach() {
    // The pool is kept for the rest of the process, so nothing ever joins its workers;
    // they end with the process.
    std::lock_guard<std::mutex> lock(*defaultLoggerMtx);
    spdlogTpHolder = new std::shared_ptr<spdlog::details::thread_pool>(spdlog::thread_pool());
}

void WcomLogging::writeStartLines(const WcomLoggingConf& conf) {
    LOG(INFO) << "Version " << wcomOrNull(conf.version);
    LOG(INFO) << "Git Revision " << wcomOrNull(conf.gitRevision);
    LOG(INFO) << "The pid=" << ::getpid();
    LOG(INFO) << (conf.syncFlush ? "Sync flush log is ON" : "Sync flush log is OFF");
    if (wcomlog::verbosity() > 0) {
        LOG(INFO) << "VLOG is enabled.";
    }
}

std::shared_ptr<std::string> WcomLogging::coreFileNameFor(const WcomLoggingConf& conf, const std::string& startTime,
                                                          int pid) {
    return std::make_shared<std::string>((conf.logDir ? *conf.logDir : std::string()) + "/core-" +
                                         (conf.programName ? *conf.programName : std::string()) + "-" + startTime +
                                         "-" + std::to_string(pid) + ".core");
}
