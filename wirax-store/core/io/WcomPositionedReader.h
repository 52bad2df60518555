#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/io/WcomRangeSource.h"

class WdoHandleCtx;
class WdoPreadRange;

// The one place that owns a reader's position, its bounds and its end of file rules, over a
// range source that only fills ranges. Every stream of the stores reads through one of these
// (or is one), so the rules are the same everywhere:
// - a read starting at or past the end (an empty one: past it) asks the source to refresh its
//   length once, and gives -1 with no error when the end still holds; a read crossing the end
//   is cut at the end, and readFully then refreshes once before it fails;
// - a failed read returns the bytes really placed in the caller's buffer, with the failure
//   in ctx, and a sequential read moves the position by exactly those bytes;
// - negative offsets, lengths and positions, and a null buffer for a non-empty read, are
//   refused with 4120 before anything is read; offset + length never overflows;
// - seek refuses a position past the end (4126), skip is bounded by the end, available()
//   is what lies between the position and the known end;
// - a vectored read checks every range before it reads any, leaves the caller's list sorted
//   by offset (equal offsets by length), fills every range from its own bytes, overlapping
//   ranges included, and counts for each range only what was copied into its buffer. A range
//   reaching past the end is cut there, or, when the settings say so, refused with 1001
//   before anything is read. Ranges close together are merged into groups; every group is
//   read by its own task through the source's asynchronous fill, all tasks started together
//   on the calling thread, so groups whose fills wait on the network wait side by side. A
//   group holding more than one range is read into a staging page of the process's IO
//   buffer pool, so the memory of groups in flight is bounded by the pool. Every group
//   runs to its end; the failure reported is that of the failed group with the lowest
//   offset.
// Positional and vectored reads take no lock and may run beside each other and beside a
// sequential read when the source allows concurrent fills; sequential reads, seek and skip
// are serialised by the position lock. The asynchronous read holds no lock while suspended.
// The reader is itself a range source, so readers compose (a file over its blocks).
class WcomPositionedReader : public WcomRangeSource {
public:
    struct Settings {
        // Vectored ranges whose gap is at most this many bytes are fetched in one fill.
        int64_t vectoredMergeGap = 64 * 1024;
        // A merged fill never spans more than this many bytes (one range alone may).
        int64_t vectoredMaxMerged = 8 * 1024 * 1024;
        // For callers whose reads come back whole or not at all: a readFully, or a range of a
        // vectored read, that ends past the end (after one refresh of the length) fails before
        // anything is read, instead of reading up to the end first. readFully then fails with
        // 4126, a vectored read with 1001.
        bool refuseRangesPastEnd = false;
        // The context one group of a vectored read is read on, made from the caller's: groups
        // run side by side, possibly on other threads, so each keeps its outcome apart. Unset,
        // each group gets a plain handle context.
        std::function<std::shared_ptr<WdoHandleCtx>(const std::shared_ptr<WdoHandleCtx>&)> groupContext;
    };

    explicit WcomPositionedReader(std::shared_ptr<WcomRangeSource> source);
    WcomPositionedReader(std::shared_ptr<WcomRangeSource> source, Settings settings);

    // Up to `length` bytes at `offset`; the position does not move. -1 at the end, else the
    // count placed in buffer (fewer than asked at the end, or with a failure in ctx).
    int64_t pread(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer);
    fluxcoro::coro::Lazy<int64_t> asyncPread(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                             char* buffer);
    // Exactly `length` bytes at `offset` or a failure; the end before `length` bytes is 4126.
    // A read crossing the known end refreshes the length once before it fails (and, unless the
    // settings refuse such reads up front, after it placed the bytes up to the end).
    // bytesRead (when given) receives what was really placed in buffer either way.
    bool readFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer,
                   int64_t* bytesRead = nullptr);
    // The same as a task; the buffer (and bytesRead) must outlive it.
    fluxcoro::coro::Lazy<bool> asyncReadFully(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                              char* buffer, int64_t* bytesRead = nullptr);
    // Every range's bytes into its own buffer; the total placed. Ranges past the end count 0
    // (or fail the read, see Settings). The caller's list is left sorted.
    int64_t preadv(std::shared_ptr<WdoHandleCtx>& ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges);
    // The checks and the ordering of preadv, for readers that fetch the ranges their own way:
    // refuses a null range, a negative offset or length and a null buffer for a non-empty
    // range (4120), and with refuseRangesPastEnd a range ending past the end (1001, after one
    // refresh of the length); then sorts the caller's list by offset, equal offsets by length.
    // False with the failure in ctx, the list untouched and nothing read.
    bool prepareVectored(std::shared_ptr<WdoHandleCtx>& ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges);

    // Sequential forms at the position, which moves by the bytes placed.
    int64_t read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t length, char* buffer);
    bool readFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t length, char* buffer, int64_t* bytesRead = nullptr);
    bool seek(std::shared_ptr<WdoHandleCtx>& ctx, int64_t position);
    // Moves on by at most n bytes and never past the end; the count moved (0 for n <= 0).
    int64_t skip(std::shared_ptr<WdoHandleCtx>& ctx, int64_t n);
    // Bytes between the position and the known end; 0 at or past it, or on a failure.
    int64_t available(std::shared_ptr<WdoHandleCtx>& ctx);
    int64_t tell();

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override;
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override;
    int64_t refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) override;

    const std::shared_ptr<WcomRangeSource>& source() const { return source_; }

    // The bytes a read of `length` at `offset` may ask of the source: -1 at the end (after
    // one refresh), -2 with the failure in ctx, otherwise the length cut at the end.
    int64_t boundRead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, const char* buffer);

private:
    // The known length, refreshed once when pastEnd holds for it; -2 with the failure in ctx.
    int64_t lengthForWholeReads(std::shared_ptr<WdoHandleCtx>& ctx, const std::function<bool(int64_t)>& pastEnd);
    // With refuseRangesPastEnd: false (4120 or 4126 in ctx) unless the whole range lies inside.
    bool wholeRangeInside(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, const char* buffer);
    // The end of a readFully: `got` is the reads' sum (-1 at the end); sets 4126 when short.
    bool finishFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, int64_t got,
                     int64_t* bytesRead);
    // One fill of the source, checked: a count outside [0, length], or a short count without
    // a failure, becomes 3005 with the bytes the source vouched for.
    int64_t checkedFill(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer);
    // One merged group of a vectored read: pieces [first, last] of `pieces`, read as
    // [start, end) of the source; the bytes placed in the pieces' buffers go to `placed`.
    struct VectoredPiece {
        int64_t start;
        int64_t end;
        char* buffer;
    };
    fluxcoro::coro::Lazy<void> readGroup(std::shared_ptr<WdoHandleCtx> ctx, const std::vector<VectoredPiece>* pieces,
                                         size_t first, size_t last, int64_t* placed);

    const std::shared_ptr<WcomRangeSource> source_;
    const Settings settings_;
    std::mutex positionLock_;
    int64_t position_ = 0;
};
