#pragma once

#include <string>

// The handler of the fatal signals SIGABRT, SIGFPE, SIGILL and SIGSEGV. On such a signal
// it writes a crash report (signal, process, thread and two symbolised stack traces) to
// standard error and appends it to the core-info file, has the logs flushed, and lets the
// signal take its default action, so the process still ends as the signal demands.
// On the crashing thread it does only async-signal-safe work: the report is formatted
// into stack buffers and written with write(2); the flush of the logs runs on a helper
// thread made at installation, and the crashing thread waits for it at most
// kFlushWaitMillis.
class WcomFatalSignalHandler {
public:
    static constexpr int kFlushWaitMillis = 3000;

    // Installs the handler for the four signals (idempotent) and prepares the stack
    // symboliser and the flush helper.
    static void install();
    // The core-info file the report is appended to; null or empty: "./minicore_" + pid.
    // Created when missing with mode 0600, never through a symbolic link.
    static void setCoreFileName(const char* path);
    // The function the flush helper runs after a crash (the logging stop).
    static void setFlushFunction(void (*flush)());

    // The handler itself, for tests and for code that installs signals by hand.
    static void handler(int signal);
};

// Restores the signal's default action and sends the signal to the own process.
void InvokeDefaultSignalHandler(int signal);
// A stack dump of the calling thread, one frame per line. Not for signal handlers.
void MyDumpStackTraceToString(std::string* out);
