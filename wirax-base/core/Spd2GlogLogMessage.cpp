#include "wirax-base/core/Spd2GlogLogMessage.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "wirax-base/core/WcomLogLibrary.h"
#include "wirax-base/core/WcomSecretMask.h"

int FLAGS_v = 0;

namespace wcomlog {
bool logMessageExitFlag = false;
}  // namespace wcomlog

namespace {

constexpr spdlog::level::level_enum glog2spdLevel[] = {spdlog::level::info, spdlog::level::warn, spdlog::level::err,
                                                       spdlog::level::critical};

std::atomic<bool> logMessageExitHookRegistered{false};

// The thread's stream, and whether it is in use by a statement that is still streaming
// (a statement nested inside another's output operator then takes a private stream).
// Both are trivially destructible, so they stay readable while the thread's other
// thread-local objects are destroyed; the owner below frees the stream and marks it gone.
thread_local LogStream* spd2glogThreadStream = nullptr;
thread_local bool spd2glogThreadStreamGone = false;
thread_local bool spd2glogThreadStreamBusy = false;

struct Spd2GlogThreadStreamOwner {
    void touch() {}
    ~Spd2GlogThreadStreamOwner() {
        LogStream* stream = spd2glogThreadStream;
        spd2glogThreadStream = nullptr;
        spd2glogThreadStreamGone = true;
        delete stream;
    }
};
thread_local Spd2GlogThreadStreamOwner spd2glogThreadStreamOwner;

const char* spd2glogBaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void logMessageExitHook() { wcomlog::logMessageExitFlag = true; }

void registerLogMessageExitHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's registry must exist before the hook is registered, so the hook
        // runs (and statements stop) before the registry is destroyed at exit.
        WcomLogLibrary::watchRegistry();
        std::atexit(logMessageExitHook);
        logMessageExitHookRegistered.store(true, std::memory_order_release);
    });
}

Spd2GlogLogMessage::Spd2GlogLogMessage(const char* file, int line, int severity)
    : file_(file), line_(line), severity_(severity < 0 ? 0 : (severity > 3 ? 3 : severity)) {
    if (!logMessageExitHookRegistered.load(std::memory_order_acquire)) [[unlikely]] {
        registerLogMessageExitHook();
    }
}

LogStream* Spd2GlogLogMessage::logStream() {
    if (spd2glogThreadStream != nullptr) [[likely]] {
        return spd2glogThreadStream;
    }
    if (spd2glogThreadStreamGone) {
        return nullptr;
    }
    spd2glogThreadStreamOwner.touch();  // registers the stream's destruction at thread exit
    spd2glogThreadStream = new LogStream();
    return spd2glogThreadStream;
}

std::ostream& Spd2GlogLogMessage::stream() {
    if (privateStream_) {
        return *privateStream_;
    }
    LogStream* threadStream = logStream();
    if (usesThreadStream_) {
        return *threadStream;
    }
    if (threadStream != nullptr && threadStream->valid() && !spd2glogThreadStreamBusy) [[likely]] {
        threadStream->reset();
        spd2glogThreadStreamBusy = true;
        usesThreadStream_ = true;
        return *threadStream;
    }
    privateStream_ = std::make_unique<LogStream>();
    return *privateStream_;
}

Spd2GlogLogMessage::~Spd2GlogLogMessage() {
    LogStream* written = privateStream_ ? privateStream_.get() : (usesThreadStream_ ? spd2glogThreadStream : nullptr);
    if (usesThreadStream_) {
        spd2glogThreadStreamBusy = false;
    }
    if (wcomlog::logMessageExitFlag || WcomLogLibrary::isShutdown()) {
        return;
    }
    size_t length = 0;
    const char* text = "";
    if (written != nullptr) {
        text = written->text(&length);
        length = ::strnlen(text, length);  // a NUL inside the text ends it
    }
    spdlog::logger* logger = spdlog::default_logger_raw();
    if (logger == nullptr) {
        return;
    }
    // Every statement reaches every sink through here: the secrets the process holds go now.
    std::string masked;  // allocated only when a held value was found
    if (WcomSecretMask::maskHeldInto(std::string_view(text, length), masked)) {
        text = masked.data();
        length = masked.size();
    }
    logger->log(spdlog::source_loc{spd2glogBaseName(file_), line_, nullptr}, glog2spdLevel[severity_],
                spdlog::string_view_t(text, length));
}

void Spd2GlogRawLogging(const char* file, int line, int severity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        throw std::length_error("Spd2GlogRawLogging: invalid format");
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    registerLogMessageExitHook();
    Spd2GlogLogMessage(file, line, severity).stream() << std::string(buffer.data(), static_cast<size_t>(length));
}

std::unique_ptr<std::string> wcomlog::checkOpStringBuilder(const char* names,
                                                           const std::ostream* (*printA)(std::ostream&, const void*),
                                                           const void* a,
                                                           const std::ostream* (*printB)(std::ostream&, const void*),
                                                           const void* b) {
    std::ostringstream text;
    text << names << " (";
    printA(text, a);
    text << " vs. ";
    printB(text, b);
    text << ")";
    return std::make_unique<std::string>(text.str());
}
