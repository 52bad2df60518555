#include "wirax-base/core/WcomFileLogging.h"

#include <spdlog/async.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBackgroundServices.h"
#include "wirax-base/core/WcomFatalSignalHandler.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomLogCleaner.h"
#include "wirax-base/core/WcomLogLibrary.h"

namespace {

constexpr mode_t kLogDirMode = 0755;

// Why the log directory must not be used, or empty when it may: it must be a directory
// of this user (or root) that no other user can write into, reached through no link
// that another user planted.
std::string fileLoggingUnsafeDir(const std::string& dir) {
    const uid_t me = ::geteuid();
    struct stat link {};
    if (::lstat(dir.c_str(), &link) != 0) {
        return "cannot be examined";
    }
    if (S_ISLNK(link.st_mode) && link.st_uid != me && link.st_uid != 0) {
        return "is a link of another user";
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "is not a directory";
    }
    if (st.st_uid != me && st.st_uid != 0) {
        return "belongs to another user";
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return "is writable by others";
    }
    return {};
}

// The process's file mode creation mask, read without changing it: other threads may be
// creating files while the logging starts.
mode_t fileLoggingUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof(line), status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A program name becomes part of file names in the directory: no '/' and no dot names.
bool fileLoggingValidProgram(const std::shared_ptr<std::string>& name) {
    return name && !name->empty() && name->find('/') == std::string::npos && *name != "." && *name != "..";
}

}  // namespace

// A directory that cannot hold the logs (missing, not writable, or unsafe because another
// user made it or can write into it) is refused with a warning on standard error, and the
// process goes on without a file log: the start still succeeds, so that a directory someone
// else created first never stops a command from running.
bool WcomFileLogging::logInit(WcomLoggingConf conf) {
    if (logInited) {
        return true;
    }
    _enableSingleInstance->exchange(conf.enableSingleInstance);
    doLogInit(std::move(conf));
    logInited = true;
    return true;
}

bool WcomFileLogging::doLogInit(WcomLoggingConf conf) {
    WcomLogLibrary::watchRegistry();
    registerLogMessageExitHook();
    fallbackLogger = spdlog::default_logger();
    bool started = false;
    try {
        started = doLogInitInternal(conf);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
    if (!started) {
        // Nothing is logged anywhere rather than into the wrong place.
        setDefaultLogger(fallbackLogger);
        spdlog::set_level(spdlog::level::off);
    }
    return started;
}

bool WcomFileLogging::doLogInitInternal(const WcomLoggingConf& conf) {
    logDir = conf.logDir;
    const std::string dir = logDir ? *logDir : std::string();
    // A directory made here gets the mode less what the umask removes, as the file does.
    if (!WcomFileUtil::mkdirIfNotExists(dir.c_str(), kLogDirMode & ~fileLoggingUmask())) {
        std::cerr << "WARN: failed to create configured log path " << dir << std::endl;
        return false;
    }
    if (!fileLoggingValidProgram(conf.programName)) {
        std::cerr << "WARN: invalid log program name for log dir " << dir << std::endl;
        return false;
    }
    const std::string& program = *conf.programName;
    const int pid = static_cast<int>(::getpid());
    const std::string startTime = *CommonTimer::currentTime("%Y%m%d-%H%M%S");
    const std::string fileName = program + "-" + startTime + "-" + std::to_string(pid) + ".LOG";
    logName = std::make_shared<std::string>(dir + "/" + fileName);
    if (!WcomFileUtil::isFolderWritable(dir.c_str())) {
        std::cerr << "WARN: log dir " << dir << " is not writable." << std::endl;
        return false;
    }
    if (const std::string unsafe = fileLoggingUnsafeDir(dir); !unsafe.empty()) {
        std::cerr << "WARN: log dir " << dir << " " << unsafe << "." << std::endl;
        return false;
    }

    const std::string linkPath = dir + "/" + program + ".LOG";
    ::unlink(linkPath.c_str());  // removes a link or file of that name; never follows it
    (void)::symlink(fileName.c_str(), linkPath.c_str());

    // The file is made here, never through a link and not writable by others; the
    // writer then appends to it.
    const int fd = WcomFileUtil::openRegularFile(logName->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0644);
    if (fd < 0) {
        std::cerr << "WARN: log dir " << dir << " is not writable." << std::endl;
        return false;
    }
    ::close(fd);

    // Without a worker thread to spare, the file log is written synchronously.
    const bool worker = WcomLogLibrary::initThreadPool(kQueueSize, 1) != nullptr;
    logger.reset();
    const size_t maxFiles = static_cast<size_t>(conf.maxFiles < 0 ? 0 : conf.maxFiles);
    if (conf.syncFlush || !worker) {
        logger = spdlog::rotating_logger_mt("file_logger", *logName, maxFileSize(true), maxFiles, false);
        logger->flush_on(spdlog::level::debug);
    } else {
        logger = spdlog::rotating_logger_mt<spdlog::async_factory>("file_logger", *logName, maxFileSize(false),
                                                                   maxFiles, false);
    }
    setDefaultLogger(logger);
    spdlog::set_pattern(conf.pattern ? *conf.pattern : std::string("%L%m%d %H:%M:%S.%f %t %@] %v"),
                        spdlog::pattern_time_type::local);
    logger->set_level(conf.logLevel < 2 ? spdlog::level::warn : spdlog::level::info);
    if (conf.verboseLevel > 0) {
        wcomlog::setVerbosity(conf.verboseLevel);
        logger->set_level(spdlog::level::debug);
    }
    coreFileName = coreFileNameFor(conf, startTime, pid);
    WcomFatalSignalHandler::setCoreFileName(coreFileName->c_str());
    if (conf.enableMinicore) {
        installSignalHandler();
        static std::once_flag exitHandlerOnce;
        std::call_once(exitHandlerOnce, [] { std::atexit(loggingExitHandler); });
    }
    writeStartLines(conf);
    if (conf.enableCleaner) {
        logCleaner = new WcomLogCleaner(dir, program);
        // Never freed, so its stop may be entered: it ends with the program's other
        // background services, before main returns.
        if (WcomBackgroundServices::add([cleaner = logCleaner] { cleaner->stop(); }) != 0) {
            if (const std::error_code failed = logCleaner->start()) {
                // The log still works; only its old files are not removed by this run.
                LOG(WARNING) << coro_io::thread_start_failure("the log cleaner thread", failed)
                             << "; old log files are not removed";
            }
        }
    }
    return true;
}
