/*
 * Builds a spdlog logger that writes to the terminal and makes it the default one. logInit runs
 * the set-up once; doLogInit creates the sink, chooses a queued or direct logger, sets pattern and
 * level, and prepares the core file name before the signal handler. A line that passes the
 * logger's level ends in console_sink::log, on a pool worker when queued, otherwise on the calling
 * thread.
 */
#include "wirax-base/core/WcomConsoleLogging.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/console_globals.h>
#include <spdlog/details/os.h>
#include <spdlog/details/registry.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFatalSignalHandler.h"
#include "wirax-base/core/WcomLogLibrary.h"

namespace {

// Messages the queue holds when this class creates the pool. Under the block policy a full queue
// makes the logging thread wait instead of dropping the line.
constexpr size_t kConsoleQueueSize = 8192;

// The console sink: one line per message on standard output, coloured by level when
// standard output is a colour terminal; critical lines go to standard error and end the
// process.
class console_sink : public spdlog::sinks::sink {
public:
    // Shares spdlog's own console mutex, so lines from its standard console sinks do not mix with
    // these. Colour is decided once, from standard output alone.
    console_sink()
        : mutex_(spdlog::details::console_mutex::mutex()),
          formatter_(std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n")),
          shouldDoColors_(spdlog::details::os::in_terminal(stdout) && spdlog::details::os::is_color_terminal()) {
        colors_[spdlog::level::trace] = "\033[37m";
        colors_[spdlog::level::debug] = "\033[36m";
        colors_[spdlog::level::info] = "\033[32m";
        colors_[spdlog::level::warn] = "\033[33m\033[1m";
        colors_[spdlog::level::err] = "\033[31m\033[1m";
        colors_[spdlog::level::critical] = "\033[1m\033[41m";
        colors_[spdlog::level::off] = "\033[m";
    }

    void log(const spdlog::details::log_msg& msg) override {
        if (!should_log(msg.level)) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (msg.level > spdlog::level::err) {
            std::fwrite(formatted.data(), 1, formatted.size(), stderr);
            std::fflush(stderr);
            // Released before the process ends: an exit handler that logs or flushes through this
            // sink takes the same mutex, which is not recursive.
            lock.unlock();
            endProcess();
        }
        // The reset code goes in before the last byte, the newline, so the colour does not run on
        // into the next line; that takes at least one byte of text besides the newline.
        if (shouldDoColors_ && formatted.size() >= 2) {
            const std::string& color = colors_[static_cast<size_t>(msg.level)];
            std::fwrite(color.data(), 1, color.size(), stdout);
            std::fwrite(formatted.data(), 1, formatted.size() - 1, stdout);
            const std::string& reset = colors_[spdlog::level::off];
            std::fwrite(reset.data(), 1, reset.size(), stdout);
            std::fwrite(formatted.data() + formatted.size() - 1, 1, 1, stdout);
        } else {
            std::fwrite(formatted.data(), 1, formatted.size(), stdout);
        }
        std::fflush(stdout);
    }

    void flush() override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fflush(stdout);
        std::fflush(stderr);
    }

    void set_pattern(const std::string& pattern) override {
        std::lock_guard<std::mutex> lock(mutex_);
        formatter_ = std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local, "\n");
    }

    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        std::lock_guard<std::mutex> lock(mutex_);
        formatter_ = std::move(formatter);
    }

private:
    // exit() on the logging worker would have the exit handlers wait for that very
    // worker; there the streams are flushed and the process ends at once.
    [[noreturn]] static void endProcess() {
        if (WcomLogLibrary::onLogWorker()) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(1);
        }
        std::exit(1);
    }

    std::mutex& mutex_;
    std::unique_ptr<spdlog::formatter> formatter_;
    bool shouldDoColors_;
    std::array<std::string, spdlog::level::n_levels> colors_;
};

}  // namespace

// A repeated call returns true and ignores its conf; the first configuration stays.
bool WcomConsoleLogging::logInit(WcomLoggingConf conf) {
    if (logInited) {
        return true;
    }
    doLogInit(std::move(conf));
    logInited = true;
    return true;
}

void WcomConsoleLogging::doLogInit(WcomLoggingConf conf) {
    WcomLogLibrary::watchRegistry();
    registerLogMessageExitHook();
    auto sink = std::make_shared<console_sink>();
    std::shared_ptr<spdlog::logger> console;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    if (!conf.syncFlush) {
        auto& registry = spdlog::details::registry::instance();
        // Held over both the look-up and the creation, so two threads cannot each find no pool and
        // create one. An existing pool is reused with the queue size it already has.
        std::lock_guard<std::recursive_mutex> lock(registry.tp_mutex());
        pool = registry.get_tp();
        if (!pool) {
            pool = WcomLogLibrary::initThreadPool(kConsoleQueueSize, 1);
        }
    }
    if (pool) {
        console =
            std::make_shared<spdlog::async_logger>("console_logger", sink, pool, spdlog::async_overflow_policy::block);
    } else {
        // Synchronous as asked, or with no worker thread to spare.
        console = std::make_shared<spdlog::logger>("console_logger", sink);
        console->flush_on(spdlog::level::debug);
    }
    fallbackLogger = console;
    // Replaces the sink's first formatter through set_formatter. The default pattern gives lines
    // such as "I0305 14:07:09.000123 4711 a/b.cpp:42] text".
    console->set_pattern(conf.pattern ? *conf.pattern : std::string("%L%m%d %H:%M:%S.%f %t %@] %v"),
                         spdlog::pattern_time_type::local);
    // Clamped to spdlog's range, trace (0) to off (6): -3 becomes 0 and 9 becomes 6. At 6 even
    // critical lines are dropped before they reach the sink.
    const int level = conf.logLevel < 0 ? 0 : (conf.logLevel > 6 ? 6 : conf.logLevel);
    console->set_level(static_cast<spdlog::level::level_enum>(level));
    // A positive verboseLevel overrides logLevel: with logLevel 4 and verboseLevel 1 the logger
    // still ends at debug.
    if (conf.verboseLevel > 0) {
        wcomlog::setVerbosity(conf.verboseLevel);
        console->set_level(spdlog::level::debug);
    }
    const std::string startTime = *CommonTimer::currentTime("%Y%m%d-%H%M%S");
    coreFileName = coreFileNameFor(conf, startTime, static_cast<int>(::getpid()));
    // The name is set before the handler is installed, so a signal caught by it finds the name in
    // place. The string belongs to a member, which keeps the pointer valid after this call.
    WcomFatalSignalHandler::setCoreFileName(coreFileName->c_str());
    if (conf.enableMinicore) {
        installSignalHandler();
    }
    // Made the default only after pattern and level are set, so no line sent through the default
    // logger goes out half configured.
    setDefaultLogger(console);
    writeStartLines(conf);
}
