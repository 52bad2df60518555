#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/io/WcomRangeSource.h"

class WdcObjectHttpOptions;
class WdoHandleCtx;
class WdoPreadRange;

// Reads byte ranges of one object with ranged GETs. Keeps no position and no buffer, so any
// number of reads may run at once. A bucket or key that did not parse makes every read fail
// (4112) without sending anything.
class WdcReaderInnerStream {
public:
    WdcReaderInnerStream(const std::shared_ptr<std::string>& path, std::shared_ptr<WdcObjectHttpOptions> options,
                         std::shared_ptr<std::string> uuid);

    // Exactly `length` bytes at `offset` into buffer, or the failure in ctx.
    void readFullyInternal(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, char* buffer, int64_t length);
    fluxcoro::coro::Lazy<void> lazyReadFully(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, char* buffer,
                                             int64_t length);
    // Reads the span [offset, offset + length) once through one pooled IO page and copies
    // each range's bytes into its buffer. Every range must lie inside the span: otherwise
    // nothing is read or written and ctx shows 4120.
    fluxcoro::coro::Lazy<void> lazyReadSpan(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                            std::shared_ptr<std::vector<std::shared_ptr<WdoPreadRange>>> ranges);

    const std::shared_ptr<std::string>& bucket() const { return bucket_; }
    const std::shared_ptr<std::string>& key() const { return key_; }

private:
    bool parsed(std::shared_ptr<WdoHandleCtx>& ctx) const;
    void countRequest(int64_t length) const;

    std::shared_ptr<WdcObjectHttpOptions> options_;
    std::shared_ptr<std::string> bucket_;
    std::shared_ptr<std::string> key_;
    std::shared_ptr<std::string> parseError_;
    std::shared_ptr<std::string> uuid_;
};

// The ranged-read side of one open object: a range source of the positioned reader, plus
// the grouped read of vectored reads. The inner stream is made once, on first use, by
// whichever thread comes first. The length is what the owning reader knows now.
class WdcReaderContext : public WcomRangeSource {
public:
    WdcReaderContext(std::shared_ptr<std::string> path, std::shared_ptr<WdcObjectHttpOptions> options,
                     std::shared_ptr<std::string> uuid, int64_t length);

    const std::shared_ptr<WdcReaderInnerStream>& openStream();
    void preadBackend(std::shared_ptr<WdoHandleCtx> ctx, char* buffer, int64_t offset, int64_t length);
    // One group of a vectored read: a single range is read straight into its buffer, several
    // through one page of the span.
    fluxcoro::coro::Lazy<void> lazyPreadBackend(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                std::shared_ptr<std::vector<std::shared_ptr<WdoPreadRange>>> ranges);

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    fluxcoro::coro::Lazy<int64_t> asyncFillRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                 char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;
    void setLength(int64_t length) { length_.store(length, std::memory_order_release); }

private:
    const std::shared_ptr<std::string> path_;
    const std::shared_ptr<WdcObjectHttpOptions> options_;
    const std::shared_ptr<std::string> uuid_;
    std::atomic<int64_t> length_;
    std::once_flag streamOnce_;
    std::shared_ptr<WdcReaderInnerStream> stream_;
};
