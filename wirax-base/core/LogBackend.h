#pragma once

#include <memory>
#include <ostream>

// One output of the safe logger: a stream, the lowest level it receives, and whether it
// is flushed after every line. A backend made from a caller's stream refers to it (the
// caller keeps it alive while the backend is in use).
class LogBackend : public std::enable_shared_from_this<LogBackend> {
public:
    LogBackend(std::ostream* out, int minLevel, bool flushEveryLine)
        : outStream(out), minLevel(minLevel), flushEveryLine(flushEveryLine) {}
    virtual void flush();
    virtual ~LogBackend();

    std::ostream* outStream;
    int minLevel;
    bool flushEveryLine;
};
