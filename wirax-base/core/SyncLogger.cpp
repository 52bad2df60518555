/*
 * Formats one line per log call and writes it to the backends or to the standard streams. Public
 * methods take the static mutex and leave the work to the methods ending in Locked, which expect
 * it held; it is not recursive, so a Locked method calling a public one would deadlock. Of the
 * set-up calls only initWith changes toBackends; backends added by the others receive lines only
 * while it is set.
 */
#include "wirax-base/core/SyncLogger.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/FileLogBackend.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"

std::mutex SyncLogger::_m;

namespace {

constexpr char kSyncLevelLetters[] = {'I', 'W', 'E', 'F'};

const char* syncLoggerBaseName(const char* path) {
    if (path == nullptr) {
        return "";
    }
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

SyncLogger::SyncLogger() : impl(std::make_shared<SyncLoggerImpl>()) {}

// The instance is never deleted, so code that logs from static destructors still finds it.
SyncLogger* SyncLogger::getInstance() {
    static SyncLogger* instance = new SyncLogger();
    return instance;
}

// The new implementation must not be null: the other methods dereference it unchecked.
void SyncLogger::setImpl(std::shared_ptr<SyncLoggerImpl> newImpl) {
    std::lock_guard<std::mutex> lock(_m);
    impl = std::move(newImpl);
}

// The lock covers only the pointer copy, not what the caller then does with the fields.
std::shared_ptr<SyncLoggerImpl> SyncLogger::getImpl() {
    std::lock_guard<std::mutex> lock(_m);
    return impl;
}

std::string SyncLogger::safeLogPath(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos || program == "." || program == "..") {
        return {};
    }
    // User 1000 and program "srv" give /tmp/wdo_safelog_1000_srv_info.log.
    return "/tmp/wdo_safelog_" + std::to_string(::geteuid()) + "_" + program + "_info.log";
}

void SyncLogger::initWith(const char* file, int line, const std::shared_ptr<std::string>& program, bool toFile) {
    SyncLogger* self = getInstance();
    std::lock_guard<std::mutex> lock(_m);
    // The first call wins: a later one changes nothing, not even toBackends.
    if (self->initialized) {
        return;
    }
    self->impl->minLevel = 0;
    self->impl->flushEveryLine = true;
    self->impl->toBackends = toFile;
    if (toFile) {
        const std::string path = safeLogPath(program ? *program : std::string());
        if (!path.empty()) {
            self->impl->backends.push_back(
                std::make_shared<FileLogBackend>(std::make_shared<std::string>(path), false, 0, true));
            // toBackends and the backend are already in place, so this line lands in the new file.
            self->logLocked(file, line, 0, (path + " initialized.\n").c_str());
        }
    }
    self->initialized = true;
}

// The level becomes the threshold of the whole logger, not just of this file: after a call with
// level 2, level 1 lines reach no backend at all.
void SyncLogger::initLocked(const std::shared_ptr<std::string>& path, int level, bool flush) {
    impl->minLevel = level;
    impl->flushEveryLine = flush;
    impl->backends.push_back(std::make_shared<FileLogBackend>(path, false, level, flush));
}

void SyncLogger::init(const std::shared_ptr<std::string>& path, int level, bool flush) {
    std::lock_guard<std::mutex> lock(_m);
    initLocked(path, level, flush);
}

void SyncLogger::initWithFilePath(const std::shared_ptr<std::string>& path, int level, bool flush) {
    SyncLogger* self = getInstance();
    std::lock_guard<std::mutex> lock(_m);
    self->initLocked(path, level, flush);
}

void SyncLogger::initWithIOStream(std::ostream& out, std::ostream& err, bool flush) {
    SyncLogger* self = getInstance();
    std::lock_guard<std::mutex> lock(_m);
    self->impl->flushEveryLine = flush;
    self->impl->minLevel = 0;
    self->impl->backends.push_back(std::make_shared<LogBackend>(&out, 0, flush));
    // A backend's level is a lower bound, not a range, so a WARNING goes to both streams.
    self->impl->backends.push_back(std::make_shared<LogBackend>(&err, 1, flush));
}

// The logger's own threshold stays as it is, so a backend added with level 0 still gets nothing
// below impl->minLevel.
std::shared_ptr<LogBackend> SyncLogger::addOutputStream(std::ostream& out, int level, bool flush) {
    std::lock_guard<std::mutex> lock(_m);
    auto backend = std::make_shared<LogBackend>(&out, level, flush);
    impl->backends.push_back(backend);
    return backend;
}

std::shared_ptr<LogBackend> SyncLogger::addLogFileOutputStream(const std::shared_ptr<std::string>& path, bool append,
                                                               int level, bool flush) {
    std::lock_guard<std::mutex> lock(_m);
    std::shared_ptr<LogBackend> backend = std::make_shared<FileLogBackend>(path, append, level, flush);
    impl->backends.push_back(backend);
    return backend;
}

void SyncLogger::log(const char* file, int line, int level, const char* text) {
    std::lock_guard<std::mutex> lock(_m);
    logLocked(file, line, level, text);
}

void SyncLogger::log(const char* file, int line, int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(_m);
    logLocked(file, line, level, text.c_str());
}

void SyncLogger::logLocked(const char* file, int line, int level, const char* text) {
    if (level < impl->minLevel) {
        return;
    }
    // Only the letter uses the clamped value: level 7 prints 'F' but is compared with the
    // thresholds as 7.
    const int clamped = level < 0 ? 0 : (level > 3 ? 3 : level);
    const struct tm* t = fast_localtime_r(std::time(nullptr));
    std::ostringstream formatted;
    // setfill persists while setw covers one field, hence its repetition; the month has none. 7
    // March, 09:05:02 gives "I3/07 09:05:02  a.cpp:12 text".
    formatted << std::setfill('0') << kSyncLevelLetters[clamped] << (t->tm_mon + 1) << '/' << std::setw(2) << t->tm_mday
              << ' ' << std::setw(2) << t->tm_hour << ':' << std::setw(2) << t->tm_min << ':' << std::setw(2)
              << t->tm_sec << "  " << syncLoggerBaseName(file) << ':' << line << ' ' << wcomOrNull(text) << '\n';
    // The safe log and the streams it writes to never carry a secret the process holds.
    const std::string lineText = WcomSecretMask::maskHeld(formatted.str());
    if (impl->toBackends) {
        for (const auto& backend : impl->backends) {
            if (backend->minLevel > level) {
                continue;
            }
            if (backend->outStream != nullptr) {
                backend->outStream->write(lineText.data(), static_cast<std::streamsize>(lineText.size()));
            }
            // Either flag is enough, so a backend cannot opt out of a logger-wide flush.
            if (impl->flushEveryLine || backend->flushEveryLine) {
                backend->flush();
            }
        }
    } else if (level == 0) {
        std::cout << lineText;
    } else {
        std::cerr << lineText;
    }
}

void SyncLogger::flushAllStreams() {
    std::lock_guard<std::mutex> lock(_m);
    for (const auto& backend : impl->backends) {
        backend->flush();
    }
}

// Clearing drops only the logger's references: a backend the caller still holds lives on but gets
// no more lines. toBackends and initialized keep their values, so after a stop initWith does not
// reopen the file, and with toBackends set lines go nowhere until another backend is added.
void SyncLogger::stopLocked() {
    for (const auto& backend : impl->backends) {
        backend->flush();
    }
    impl->backends.clear();
}

void SyncLogger::stop() {
    std::lock_guard<std::mutex> lock(_m);
    stopLocked();
}

void SyncLogger::shutDown() {
    SyncLogger* self = getInstance();
    std::lock_guard<std::mutex> lock(_m);
    self->stopLocked();
}
