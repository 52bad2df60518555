/*
 * Reports fatal signals with stack traces on stderr and in a core text file, then lets the signal
 * take its default action. install() prepares the backtrace state, two pipes and a helper thread
 * before it registers the handler, because a crashing thread may hold locks or a broken heap. The
 * handler builds its lines in fixed buffers, writes them to both outputs and asks the helper
 * through one pipe to flush the logs, waiting a bounded time for the answer on the other.
 * MyDumpStackTraceToString shares the backtrace state but works without install().
 */
#include "wirax-base/core/WcomFatalSignalHandler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "coroutine/coro_io/thread_start.h"
#include "wirax-base/core/WcomFileUtil.h"

#if __has_include(<backtrace.h>)
#include <backtrace.h>
// Chooses the source of the traces at compile time: libbacktrace resolves names, files and lines,
// while the execinfo fallback prints what the C library finds.
#define WCOM_HAVE_LIBBACKTRACE 1
#else
#include <execinfo.h>
#define WCOM_HAVE_LIBBACKTRACE 0
#endif

namespace {

constexpr int kFatalSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV};

// Everything the handler reads is prepared beforehand in plain static storage.
char fatalCoreFileName[PATH_MAX] = {};
// Atomic because it may be replaced while the helper or the handler reads it; null means there is
// nothing to flush.
std::atomic<void (*)()> fatalFlushFunction{nullptr};
// In both pipes index 0 is the read end and index 1 the write end; -1 marks a closed one.
int fatalFlushRequest[2] = {-1, -1};
int fatalFlushDone[2] = {-1, -1};
// Process that owns the running helper. A forked child inherits the value but not the thread, so a
// mismatch with getpid() tells the handler not to wait for an answer.
pid_t fatalHelperPid = 0;
// Thread id of the reporting thread, 0 when no report is running.
std::atomic<pid_t> fatalReportOwner{0};

#if WCOM_HAVE_LIBBACKTRACE
backtrace_state* fatalBacktraceState = nullptr;
#endif

// A line assembled in a fixed buffer without allocation; longer text is cut.
class FatalLine {
public:
    FatalLine& add(const char* text) {
        while (text != nullptr && *text != '\0' && length_ < sizeof(buffer_)) {
            buffer_[length_++] = *text++;
        }
        return *this;
    }
    // Digits come out lowest first and are copied in reverse: 12 in base 10 is stored as '2', '1'
    // and added as "12". The do loop gives 0 its one digit, and 32 places hold any 64-bit value in
    // base 10 or 16.
    FatalLine& addNumber(uint64_t value, unsigned base, int minWidth = 1) {
        char digits[32];
        int n = 0;
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value != 0 && n < 32);
        while (n < minWidth && n < 32) {
            digits[n++] = '0';
        }
        while (n > 0 && length_ < sizeof(buffer_)) {
            buffer_[length_++] = digits[--n];
        }
        return *this;
    }
    // The text so far as a C string (the last byte is given up for the NUL).
    const char* c_str() {
        buffer_[length_ < sizeof(buffer_) ? length_ : sizeof(buffer_) - 1] = '\0';
        return buffer_;
    }
    // A negative descriptor is skipped, so the report still reaches stderr when the core file
    // could not be opened.
    void writeTo(int fd1, int fd2) const {
        fatalWriteAll(fd1, buffer_, length_);
        fatalWriteAll(fd2, buffer_, length_);
    }

private:
    static void fatalWriteAll(int fd, const char* data, size_t length) {
        while (fd >= 0 && length > 0) {
            const ssize_t n = ::write(fd, data, length);
            // An interrupted write is repeated and a short one goes on with the rest; other
            // failures drop this line's remainder for that descriptor, so the handler cannot loop
            // here.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            data += n;
            length -= static_cast<size_t>(n);
        }
    }

    char buffer_[1024];
    size_t length_ = 0;
};

// Passed through libbacktrace as the callbacks' data pointer; the frame number counts up across
// the calls of the full trace.
struct FatalOutput {
    int coreFd;
    int frame;
};

#if WCOM_HAVE_LIBBACKTRACE
// Errors are ignored on purpose of the trace going on: a failed lookup leaves the name null, and
// the callers print a substitute.
void fatalBacktraceError(void*, const char*, int) {}

void fatalSymbolName(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
    *static_cast<const char**>(data) = symname;
}

// Returning 0 tells libbacktrace to go on to the next frame.
int fatalGlogFrame(void* data, uintptr_t pc) {
    auto* out = static_cast<FatalOutput*>(data);
    const char* name = nullptr;
    backtrace_syminfo(fatalBacktraceState, pc, fatalSymbolName, fatalBacktraceError, &name);
    FatalLine line;
    line.add("    @     0x").addNumber(pc, 16).add("  ").add(name ? name : "(unknown)").add("\n");
    line.writeTo(STDERR_FILENO, out->coreFd);
    return 0;
}

int fatalFullFrame(void* data, uintptr_t pc, const char* file, int lineno, const char* function) {
    auto* out = static_cast<FatalOutput*>(data);
    const char* name = function;
    // Without debug information the function is null, so the symbol table is asked next; if that
    // fails too, the address is printed, as in " 3# 0x401136".
    if (name == nullptr) {
        backtrace_syminfo(fatalBacktraceState, pc, fatalSymbolName, fatalBacktraceError, &name);
    }
    FatalLine line;
    line.add(out->frame < 10 ? " " : "").addNumber(static_cast<uint64_t>(out->frame), 10).add("# ");
    line.add(name ? name : "0x");
    if (name == nullptr) {
        line.addNumber(pc, 16);
    }
    if (file != nullptr) {
        line.add(" at ").add(file).add(":").addNumber(static_cast<uint64_t>(lineno), 10);
    }
    line.add("\n").writeTo(STDERR_FILENO, out->coreFd);
    ++out->frame;
    return 0;
}

#endif

// Waits for the flush helper to finish, for at most the given time.
void fatalWaitForFlush(int millis) {
    struct pollfd pfd {
        fatalFlushDone[0], POLLIN, 0
    };
    if (::poll(&pfd, 1, millis) > 0) {
        char byte = 0;
        (void)::read(fatalFlushDone[0], &byte, 1);
    }
}

// Answers each request byte with one byte, even if no flush function is set or it throws, so the
// waiting thread need not run into its timeout. It ends when the pipe fails or its write end is
// closed.
void fatalFlushHelper() {
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fatalFlushRequest[0], &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        if (auto* flush = fatalFlushFunction.load()) {
            try {
                flush();
            } catch (...) {
            }
        }
        (void)::write(fatalFlushDone[1], &byte, 1);
    }
}

void fatalSignalEntry(int signal) { WcomFatalSignalHandler::handler(signal); }

// Called by install() and by the string dump; the once flag lets either come first, from any
// thread.
void fatalPrepareBacktrace() {
    static std::once_flag once;
    std::call_once(once, [] {
#if WCOM_HAVE_LIBBACKTRACE
        // Only the state is made here. The debug information is read on the first report:
        // reading it costs a start of the tool more than a whole short run, and the reader
        // is safe in a signal handler (it maps the file and allocates with mmap, not malloc).
        fatalBacktraceState = backtrace_create_state(nullptr, 1, fatalBacktraceError, nullptr);
#else
        void* frames[1];
        ::backtrace(frames, 1);  // loads the unwinder now, not in the handler
#endif
    });
}

}  // namespace

// Called from the handler, the signal is blocked in this thread, so it stays pending here until
// the handler returns unless another thread takes it. The process then ends by the signal itself,
// which its parent can see in the exit status.
void InvokeDefaultSignalHandler(int signal) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    ::kill(::getpid(), signal);
}

// A null path empties the name, which makes the handler use its default; a path of PATH_MAX bytes
// or more is cut. Copying the whole zero-filled buffer leaves no tail of a longer earlier name.
void WcomFatalSignalHandler::setCoreFileName(const char* path) {
    char copy[PATH_MAX] = {};
    if (path != nullptr) {
        std::snprintf(copy, sizeof(copy), "%s", path);
    }
    std::memcpy(fatalCoreFileName, copy, sizeof(copy));
}

void WcomFatalSignalHandler::setFlushFunction(void (*flush)()) { fatalFlushFunction.store(flush); }

void WcomFatalSignalHandler::install() {
    fatalPrepareBacktrace();
    {
        // One helper per process; a forked child makes its own.
        static std::mutex helperMutex;
        std::lock_guard<std::mutex> lock(helperMutex);
        // Repeated calls in one process keep the helper. In a forked child the inherited pipe ends
        // are closed first, so the child does not talk to its parent's helper.
        if (fatalHelperPid != ::getpid()) {
            for (int* pipeFds : {fatalFlushRequest, fatalFlushDone}) {
                if (pipeFds[0] >= 0) {
                    ::close(pipeFds[0]);
                    ::close(pipeFds[1]);
                    pipeFds[0] = pipeFds[1] = -1;
                }
            }
            if (::pipe2(fatalFlushRequest, O_CLOEXEC) == 0 && ::pipe2(fatalFlushDone, O_CLOEXEC) == 0) {
                std::thread helper;
                if (coro_io::start_thread(helper, fatalFlushHelper)) {
                    // No thread to spare: a fatal signal is still reported, only without the
                    // last flush of the logs.
                    for (int* pipeFds : {fatalFlushRequest, fatalFlushDone}) {
                        ::close(pipeFds[0]);
                        ::close(pipeFds[1]);
                        pipeFds[0] = pipeFds[1] = -1;
                    }
                } else {
                    // Set after the thread has started, so the handler waits only where a helper
                    // exists; after a failure a later install() tries again.
                    fatalHelperPid = ::getpid();
                    helper.detach();
                }
            }
        }
    }
    struct sigaction action {};
    // The empty mask leaves the other fatal signals open: a SIGSEGV while SIGABRT is being
    // reported enters the handler again on the same thread.
    sigemptyset(&action.sa_mask);
    action.sa_handler = fatalSignalEntry;
    action.sa_flags = SA_RESTART;  // stays installed; the signal is blocked while it runs
    for (int signal : kFatalSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

void WcomFatalSignalHandler::handler(int signal) {
    const int savedErrno = errno;
    const pid_t pid = ::getpid();
    const auto tid = static_cast<pid_t>(::syscall(SYS_gettid));

    // One report at a time; a second thread waits a bounded time, a nested fault on the
    // reporting thread goes straight on.
    bool owner = false;
    // Up to 2000 tries with pauses of 1 ms make about two seconds. A thread that gets no turn by
    // then reports anyway, without owning the report.
    if (fatalReportOwner.load() != tid) {
        for (int i = 0; i < 2000 && !owner; ++i) {
            // Reset on each try, because a failed exchange overwrites it with the current owner's
            // id.
            pid_t expected = 0;
            owner = fatalReportOwner.compare_exchange_strong(expected, tid);
            if (!owner) {
                struct timespec pause {
                    0, 1000000
                };
                ::nanosleep(&pause, nullptr);
            }
        }
    }

    // Must outlive corePath, which may point into its buffer, as for "./minicore_4242" in process
    // 4242.
    FatalLine minicore;
    const char* corePath = fatalCoreFileName;
    if (corePath[0] == '\0') {
        corePath = minicore.add("./minicore_").addNumber(static_cast<uint64_t>(pid), 10).c_str();
    }
    // The name is predictable (the working directory, a process id): a FIFO planted there
    // is refused instead of holding the crashing process up.
    FatalOutput out{WcomFileUtil::openRegularFile(corePath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600), 0};

    const char* description = ::sigdescr_np(signal);
    FatalLine head;
    head.add("Error: signal ").addNumber(static_cast<uint64_t>(signal), 10).add(" ");
    // The process id is printed in decimal but the thread id in hexadecimal: 4242 appears as 1092.
    head.add(description ? description : "Unknown signal").add(", PID ").addNumber(static_cast<uint64_t>(pid), 10);
    head.add(", TID ").addNumber(static_cast<uint64_t>(tid), 16).add("\n");
    head.writeTo(STDERR_FILENO, out.coreFd);

    FatalLine().add("Stacktrace with Glog: \n").writeTo(STDERR_FILENO, out.coreFd);
#if WCOM_HAVE_LIBBACKTRACE
    if (fatalBacktraceState != nullptr) {
        // Skips one frame, the handler's own. This first trace has addresses and symbol names; the
        // second adds source files, lines and inlined functions where debug information exists.
        backtrace_simple(fatalBacktraceState, 1, fatalGlogFrame, fatalBacktraceError, &out);
    }
#else
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    if (out.coreFd >= 0) ::backtrace_symbols_fd(frames, count, out.coreFd);
#endif
    FatalLine().add("\n\nStacktrace with Boost: \n").writeTo(STDERR_FILENO, out.coreFd);
#if WCOM_HAVE_LIBBACKTRACE
    if (fatalBacktraceState != nullptr) {
        backtrace_full(fatalBacktraceState, 1, fatalFullFrame, fatalBacktraceError, &out);
    }
#endif
    FatalLine().add("\n\n").writeTo(STDERR_FILENO, out.coreFd);
    if (out.coreFd >= 0) {
        ::close(out.coreFd);
    }

    // The logs are flushed by the helper thread; the crashing thread only waits.
    if (fatalHelperPid == pid && fatalFlushFunction.load() != nullptr) {
        // The value carries no meaning for the helper, which just sends it back. If it cannot be
        // written, no answer will come and the wait is left out.
        const char byte = static_cast<char>(signal);
        if (::write(fatalFlushRequest[1], &byte, 1) == 1) {
            fatalWaitForFlush(kFlushWaitMillis);
        }
    }

    // A nested or timed-out report does not own the claim and must not release it for the thread
    // that does.
    if (owner) {
        fatalReportOwner.store(0);
    }
    InvokeDefaultSignalHandler(signal);
    errno = savedErrno;
}

// Appends the caller's stack to the string, one line per frame, and keeps what it already holds; a
// null pointer does nothing.
void MyDumpStackTraceToString(std::string* out) {
    if (out == nullptr) {
        return;
    }
    fatalPrepareBacktrace();
#if WCOM_HAVE_LIBBACKTRACE
    struct Collect {
        std::string* out;
    } collect{out};
    backtrace_simple(
        fatalBacktraceState, 1,
        [](void* data, uintptr_t pc) -> int {
            const char* name = nullptr;
            backtrace_syminfo(fatalBacktraceState, pc, fatalSymbolName, fatalBacktraceError, &name);
            char line[64];
            std::snprintf(line, sizeof(line), "    @     0x%lx  ", static_cast<unsigned long>(pc));
            auto* target = static_cast<Collect*>(data)->out;
            target->append(line).append(name ? name : "(unknown)").append("\n");
            return 0;
        },
        fatalBacktraceError, &collect);
#else
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, count);
    // Starts at 1 to leave out this function's own frame. If the names could not be allocated,
    // each frame is still listed as unknown.
    for (int i = 1; i < count; ++i) {
        out->append("    @     ").append(names ? names[i] : "(unknown)").append("\n");
    }
    // The names share one allocation with their array, so a single free releases them all.
    std::free(names);
#endif
}
