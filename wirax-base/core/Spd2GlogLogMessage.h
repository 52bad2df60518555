#pragma once

#include <ostream>

// Glog-style statements served by the logging library's default logger:
//   LOG(INFO) << "text";  VLOG(99) << "trace";  CHECK_EQ(a, b) << "context";
// A statement collects its text in a per-thread buffer and hands it, with its source
// file and line, to the default logger when the statement ends. FATAL is logged at the
// critical level and does not stop the process here.
// This header is the logging front of the whole system: include it, never glog's own.

extern int FLAGS_v;  // process verbosity; VLOG(n) runs only when FLAGS_v >= n

namespace wcomlog {
enum Severity : int { INFO = 0, WARNING = 1, ERROR = 2, FATAL = 3 };
}

class Spd2GlogLogMessage {
public:
    Spd2GlogLogMessage(const char* file, int line, int severity);
    ~Spd2GlogLogMessage();

    Spd2GlogLogMessage(const Spd2GlogLogMessage&) = delete;
    Spd2GlogLogMessage& operator=(const Spd2GlogLogMessage&) = delete;

    std::ostream& stream();

private:
    const char* file_;
    int line_;
    int severity_;
};

// Turns a statement into void so it can sit in a conditional expression.
struct Spd2GlogVoidify {
    void operator&(std::ostream&) {}
};

#define WCOM_LOG_SEVERITY_INFO ::wcomlog::INFO
#define WCOM_LOG_SEVERITY_WARNING ::wcomlog::WARNING
#define WCOM_LOG_SEVERITY_ERROR ::wcomlog::ERROR
#define WCOM_LOG_SEVERITY_FATAL ::wcomlog::FATAL

#define LOG(severity) ::Spd2GlogLogMessage(__FILE__, __LINE__, WCOM_LOG_SEVERITY_##severity).stream()
#define LOG_IF(severity, condition) \
    !(condition) ? (void)0 : ::Spd2GlogVoidify() & LOG(severity)
#define VLOG_IS_ON(n) (FLAGS_v >= (n))
#define VLOG(n) LOG_IF(INFO, VLOG_IS_ON(n))

#define CHECK(condition) \
    LOG_IF(FATAL, !(condition)) << "Check failed: " #condition " "
#define WCOM_CHECK_OP(op, a, b) \
    LOG_IF(FATAL, !((a)op(b))) << "Check failed: " #a " " #op " " #b " "
#define CHECK_EQ(a, b) WCOM_CHECK_OP(==, a, b)
#define CHECK_NE(a, b) WCOM_CHECK_OP(!=, a, b)
#define CHECK_LE(a, b) WCOM_CHECK_OP(<=, a, b)
#define CHECK_LT(a, b) WCOM_CHECK_OP(<, a, b)
#define CHECK_GE(a, b) WCOM_CHECK_OP(>=, a, b)
#define CHECK_GT(a, b) WCOM_CHECK_OP(>, a, b)
#define CHECK_NOTNULL(p) (CHECK((p) != nullptr), (p))
