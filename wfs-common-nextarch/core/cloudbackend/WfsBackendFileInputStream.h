#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// A stream over one backend object, read by byte ranges. Call init once and discard the
// stream when it fails; then read and seek in any order. Every read either delivers all
// the bytes asked for or fails: a caller never sees a partly filled buffer reported as
// data. The synchronous reads block the calling thread; the lazy ones run nothing until
// they are awaited, and the caller's buffer (or string) must outlive the task.
class WfsBackendFileInputStream {
public:
    virtual ~WfsBackendFileInputStream() = default;

    virtual std::shared_ptr<WfsStatus> init() = 0;
    // length bytes at the current position, which moves on by length on success only.
    virtual std::shared_ptr<WfsStatus> readFully(char* buffer, int64_t length) = 0;
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(char* buffer, int64_t length) = 0;
    virtual std::shared_ptr<WfsStatus> seek(int64_t position) = 0;
    // length bytes at offset; the current position is neither used nor moved.
    virtual std::shared_ptr<WfsStatus> readFully(int64_t offset, char* buffer, int64_t length) = 0;
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(int64_t offset, char* buffer,
                                                                            int64_t length) = 0;
    // The whole object.
    virtual std::shared_ptr<WfsStatus> readFully(std::shared_ptr<std::string>& out) = 0;
    virtual fluxcoro::coro::Lazy<std::shared_ptr<WfsStatus>> asyncReadFully(std::shared_ptr<std::string>& out) = 0;
    virtual void close() = 0;
};
