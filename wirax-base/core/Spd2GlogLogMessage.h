#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>

// Glog-style statements served by the logging library's default logger:
//   LOG(INFO) << "text";  VLOG(99) << "trace";  CHECK_EQ(a, b) << "context";
// A statement collects its text in a per-thread 8000-byte buffer (at most 7998
// characters are kept) and hands it, with its source file's base name and line, to the
// default logger when the statement ends. FATAL is logged at the critical level and does
// not stop the process; a failed check is logged at FATAL and execution continues.
// Statements made after the process began to exit are dropped.
// This header is the logging front of the whole system: include it, never glog's own.
// Any thread may log; VLOG(n) above the verbosity costs one comparison.

// Process verbosity: VLOG(n) runs only when it is at least n. It stays a plain glog-named int
// so a flag parser can fill it before any thread starts; after that any thread may read or
// change it while others log, so every access goes through verbosity() and setVerbosity().
extern int FLAGS_v;

namespace wcomlog {
// A relaxed atomic access: a change only has to be seen eventually, and orders nothing else.
inline int verbosity() { return std::atomic_ref<int>(FLAGS_v).load(std::memory_order_relaxed); }
inline void setVerbosity(int level) { std::atomic_ref<int>(FLAGS_v).store(level, std::memory_order_relaxed); }

enum Severity : int { INFO = 0, WARNING = 1, ERROR = 2, FATAL = 3 };

// Set once the process began to exit; from then on statements are dropped.
extern bool logMessageExitFlag;
}  // namespace wcomlog

// The stream buffer over a statement's fixed buffer: characters past the first
// length - 2 are dropped silently and the stream stays good.
class LogStreamBuf : public std::streambuf {
public:
    LogStreamBuf(char* buffer, int length) : buffer_(buffer), length_(length) { reset(); }
    void reset() { setp(buffer_, buffer_ + length_ - 2); }
    char* begin() const { return pbase(); }
    char* position() const { return pptr(); }

protected:
    int_type overflow(int_type c) override { return c; }

private:
    char* buffer_;
    int length_;
};

// The output stream a statement writes into; one per thread, reused by every statement.
class LogStream : public std::ostream {
public:
    static constexpr int kBufferSize = 8000;

    LogStream() : std::ostream(nullptr), streamBuf_(buffer_, kBufferSize) {
        rdbuf(&streamBuf_);
        valid_ = true;
    }
    ~LogStream() override { valid_ = false; }

    bool valid() const { return valid_; }
    void reset() {
        clear();
        streamBuf_.reset();
    }
    // The text written so far, NUL-terminated in place.
    const char* text(size_t* length) {
        *length = static_cast<size_t>(streamBuf_.position() - streamBuf_.begin());
        *streamBuf_.position() = '\0';
        return streamBuf_.begin();
    }

private:
    char buffer_[kBufferSize];
    LogStreamBuf streamBuf_;
    bool valid_ = false;
};

class Spd2GlogLogMessage {
public:
    Spd2GlogLogMessage(const char* file, int line, int severity);
    ~Spd2GlogLogMessage();

    Spd2GlogLogMessage(const Spd2GlogLogMessage&) = delete;
    Spd2GlogLogMessage& operator=(const Spd2GlogLogMessage&) = delete;

    std::ostream& stream();

    // The calling thread's reusable stream, created on first use; null once the thread's
    // stream has been destroyed at thread exit.
    static LogStream* logStream();

private:
    const char* file_;
    int line_;
    int severity_;
    std::unique_ptr<LogStream> privateStream_;  // only when the thread's stream is unusable
    bool usesThreadStream_ = false;
};

// printf-style statement.
void Spd2GlogRawLogging(const char* file, int line, int severity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Registers the hook that marks the process as exiting, once per process. Statement
// objects call it themselves; the logging set-up calls it too.
void registerLogMessageExitHook();
void logMessageExitHook();

// Turns a statement into void so it can sit in a conditional expression.
struct Spd2GlogVoidify {
    void operator&(std::ostream&) {}
};

namespace wcomlog {

// Builds the failure text of a binary check ("a == b (1 vs. 2)"); null when the check
// passed. Each operand is evaluated exactly once by the macro.
template <typename A, typename B>
std::unique_ptr<std::string> makeCheckOpString(const A& a, const B& b, const char* names);

// Checks compare mixed signedness as glog's do (CHECK_EQ(v.size(), 3)).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define WCOM_DEFINE_CHECK_OP_IMPL(name, op)                                                            \
    template <typename A, typename B>                                                                  \
    inline std::unique_ptr<std::string> Check##name##Impl(const A& a, const B& b, const char* names) { \
        if (a op b) [[likely]] {                                                                       \
            return nullptr;                                                                            \
        }                                                                                              \
        return makeCheckOpString(a, b, names);                                                         \
    }
WCOM_DEFINE_CHECK_OP_IMPL(EQ, ==)
WCOM_DEFINE_CHECK_OP_IMPL(NE, !=)
WCOM_DEFINE_CHECK_OP_IMPL(LE, <=)
WCOM_DEFINE_CHECK_OP_IMPL(LT, <)
WCOM_DEFINE_CHECK_OP_IMPL(GE, >=)
WCOM_DEFINE_CHECK_OP_IMPL(GT, >)
#undef WCOM_DEFINE_CHECK_OP_IMPL
#pragma GCC diagnostic pop

std::unique_ptr<std::string> checkOpStringBuilder(const char* names,
                                                  const std::ostream* (*)(std::ostream&, const void*), const void*,
                                                  const std::ostream* (*)(std::ostream&, const void*), const void*);

template <typename T>
const std::ostream* printCheckOperand(std::ostream& out, const void* value) {
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        out << "nullptr";
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                         std::is_same_v<T, unsigned char>) {
        out << static_cast<int>(v);
    } else if constexpr (requires { out << v; }) {
        out << v;
    } else if constexpr (std::is_enum_v<T>) {
        out << static_cast<std::underlying_type_t<T>>(v);
    } else {
        out << "(unprintable)";
    }
    return &out;
}

template <typename A, typename B>
std::unique_ptr<std::string> makeCheckOpString(const A& a, const B& b, const char* names) {
    return checkOpStringBuilder(names, &printCheckOperand<A>, &a, &printCheckOperand<B>, &b);
}

// Logs "Check failed: 'p' Must be non NULL" when p is null; returns p either way.
template <typename T>
T checkNotNull(const char* file, int line, const char* names, T&& p);

}  // namespace wcomlog

#define WCOM_LOG_SEVERITY_INFO ::wcomlog::INFO
#define WCOM_LOG_SEVERITY_WARNING ::wcomlog::WARNING
#define WCOM_LOG_SEVERITY_ERROR ::wcomlog::ERROR
#define WCOM_LOG_SEVERITY_FATAL ::wcomlog::FATAL

#define LOG(severity) ::Spd2GlogLogMessage(__FILE__, __LINE__, WCOM_LOG_SEVERITY_##severity).stream()
#define LOG_IF(severity, condition) !(condition) ? (void)0 : ::Spd2GlogVoidify() & LOG(severity)
#define VLOG_IS_ON(n) (::wcomlog::verbosity() >= (n))
#define VLOG(n) LOG_IF(INFO, VLOG_IS_ON(n))

#define CHECK(condition) LOG_IF(FATAL, !(condition)) << "Check failed: " #condition " "
// A failed check logs once and the statement's own text follows the failure text; the
// for-loop runs its body at most once and takes no dangling else.
#define WCOM_CHECK_OP(name, op, a, b)                                                                               \
    for (auto _wcom_check_failure = ::wcomlog::Check##name##Impl((a), (b), #a " " #op " " #b); _wcom_check_failure; \
         _wcom_check_failure.reset())                                                                               \
    ::Spd2GlogLogMessage(__FILE__, __LINE__, ::wcomlog::FATAL).stream()                                             \
        << "Check failed: " << *_wcom_check_failure << " "
#define CHECK_EQ(a, b) WCOM_CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) WCOM_CHECK_OP(NE, !=, a, b)
#define CHECK_LE(a, b) WCOM_CHECK_OP(LE, <=, a, b)
#define CHECK_LT(a, b) WCOM_CHECK_OP(LT, <, a, b)
#define CHECK_GE(a, b) WCOM_CHECK_OP(GE, >=, a, b)
#define CHECK_GT(a, b) WCOM_CHECK_OP(GT, >, a, b)
#define CHECK_NOTNULL(p) ::wcomlog::checkNotNull(__FILE__, __LINE__, "'" #p "' Must be non NULL", (p))

template <typename T>
T wcomlog::checkNotNull(const char* file, int line, const char* names, T&& p) {
    if (p == nullptr) {
        Spd2GlogLogMessage(file, line, ::wcomlog::FATAL).stream() << "Check failed: " << names;
    }
    return std::forward<T>(p);
}
