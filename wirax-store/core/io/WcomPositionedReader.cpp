/*
 * Answers positional, sequential and vectored reads over a range source that can only fill ranges.
 * Each read is bounded against the source's length before any fill, and the count a fill returns
 * is checked before callers see it. Failures travel in the context while return values carry the
 * bytes placed. The sequential forms wrap the positional ones, adding a position guarded by one
 * lock. Vectored reads go further: they sort the ranges, merge near neighbours into groups and run
 * one coroutine task per group.
 */
#include "wirax-store/core/io/WcomPositionedReader.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/memory/WdoPage.h"

namespace {

// These results share the return value with byte counts, so they must stay negative. kAtEnd
// reaches callers of pread as it is, without an error in the context; kFailed means the context
// already holds the reason, and pread turns it into 0.
constexpr int64_t kAtEnd = -1;
constexpr int64_t kFailed = -2;

void refuse(std::shared_ptr<WdoHandleCtx>& ctx, int code, const std::string& message) {
    ctx->setError(code, std::make_shared<std::string>(message));
}

// A fill's count checked against what was asked: the bytes the caller may trust.
int64_t checkFillCount(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, int64_t filled) {
    // The count passes through when it is complete, or when it is short and the source has already
    // reported why. A short count with a clean context is not accepted, since the range was cut at
    // the known end beforehand and should have been filled whole.
    if (filled >= 0 && filled <= length && (filled == length || !ctx->isOk())) {
        return filled;
    }
    // Asked for 100 bytes, a fill answering 60 gives 60, one answering 120 gives 100 and one
    // answering -1 gives 0. The clamp keeps later pointer and position arithmetic inside the
    // caller's buffer.
    int64_t trusted = std::clamp<int64_t>(filled, 0, length);
    // A failure the source set itself is kept, as it says more than a generic short read.
    if (ctx->isOk()) {
        refuse(ctx, WdoCode::IOError,
               "short read: " + std::to_string(filled) + " of " + std::to_string(length) + " bytes at offset " +
                   std::to_string(offset));
    }
    return trusted;
}

// True (4120 in ctx) for a negative offset or length, or no buffer for a non-empty read.
bool refusedArguments(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, const char* buffer) {
    if (offset >= 0 && length >= 0 && (length == 0 || buffer != nullptr)) {
        return false;
    }
    refuse(ctx, WdoCode::InvalidArgument,
           "invalid read: offset " + std::to_string(offset) + " length " + std::to_string(length) +
               (buffer == nullptr ? " without a buffer" : ""));
    return true;
}

}  // namespace

WcomPositionedReader::WcomPositionedReader(std::shared_ptr<WcomRangeSource> source)
    : WcomPositionedReader(std::move(source), Settings{}) {}

WcomPositionedReader::WcomPositionedReader(std::shared_ptr<WcomRangeSource> source, Settings settings)
    : source_(std::move(source)), settings_(settings) {}

// Shared by the plain, asynchronous and vectored reads so that they agree on where the end lies.
// Arguments are checked first, which lets the later subtraction rely on a non-negative offset.
int64_t WcomPositionedReader::boundRead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                        const char* buffer) {
    if (refusedArguments(ctx, offset, length, buffer)) {
        return kFailed;
    }
    int64_t known = source_->length(ctx);
    if (!ctx->isOk() || known < 0) {
        if (ctx->isOk()) {
            refuse(ctx, WdoCode::IOError, "source length is unknown");
        }
        return kFailed;
    }
    // Only a start at or past the known end pays for a refresh. If the source has grown beyond the
    // offset, the read carries on with the new length.
    if (offset >= known) {
        known = source_->refreshLength(ctx);
        if (!ctx->isOk() || known < 0) {
            if (ctx->isOk()) {
                refuse(ctx, WdoCode::IOError, "source length is unknown");
            }
            return kFailed;
        }
        // An empty read exactly at the end is an empty read; any start past it is the end.
        if (offset > known || (offset == known && length > 0)) {
            return kAtEnd;
        }
    }
    // Here offset <= known, so the difference is never negative and no sum can overflow. With a
    // known length of 100, 20 bytes asked at 90 become 10; an empty read at 100 becomes 0.
    return std::min(length, known - offset);
}

int64_t WcomPositionedReader::checkedFill(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                          char* buffer) {
    // The source is not called for an empty range, so a null buffer, which is accepted for empty
    // reads, never reaches it.
    if (length == 0) {
        return 0;
    }
    return checkFillCount(ctx, offset, length, source_->fillRange(ctx, offset, length, buffer));
}

int64_t WcomPositionedReader::pread(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    int64_t bounded = boundRead(ctx, offset, length, buffer);
    if (bounded == kFailed) {
        return 0;
    }
    if (bounded == kAtEnd) {
        return kAtEnd;
    }
    return checkedFill(ctx, offset, bounded, buffer);
}

// Takes the context by value, unlike pread, so the coroutine frame holds its own reference while
// the fill is suspended. The buffer is only a pointer and must stay valid until the task ends.
fluxcoro::coro::Lazy<int64_t> WcomPositionedReader::asyncPread(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                               int64_t length, char* buffer) {
    int64_t bounded = boundRead(ctx, offset, length, buffer);
    if (bounded == kFailed) {
        co_return 0;
    }
    // Covers both the end (-1) and an empty read (0), neither of which starts a fill.
    if (bounded <= 0) {
        co_return bounded;
    }
    int64_t filled = co_await source_->asyncFillRange(ctx, offset, bounded, buffer);
    co_return checkFillCount(ctx, offset, bounded, filled);
}

// The test is passed in because one range and a whole list decide differently whether they pass
// the end. The caller must run its test again on the returned length, since a refresh does not
// promise that the source has grown enough.
int64_t WcomPositionedReader::lengthForWholeReads(std::shared_ptr<WdoHandleCtx>& ctx,
                                                  const std::function<bool(int64_t)>& pastEnd) {
    int64_t known = source_->length(ctx);
    if (ctx->isOk() && known >= 0 && pastEnd(known)) {
        known = source_->refreshLength(ctx);
    }
    if (!ctx->isOk() || known < 0) {
        if (ctx->isOk()) {
            refuse(ctx, WdoCode::IOError, "source length is unknown");
        }
        return kFailed;
    }
    return known;
}

bool WcomPositionedReader::wholeRangeInside(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                            const char* buffer) {
    if (refusedArguments(ctx, offset, length, buffer)) {
        return false;
    }
    // offset + length > known, without the sum.
    auto pastEnd = [offset, length](int64_t known) { return offset > known || length > known - offset; };
    int64_t known = lengthForWholeReads(ctx, pastEnd);
    if (known == kFailed) {
        return false;
    }
    if (pastEnd(known)) {
        refuse(ctx, WdoCode::EndOfFile,
               "end of file: " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                   " pass the end at " + std::to_string(known));
        return false;
    }
    return true;
}

bool WcomPositionedReader::readFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer,
                                     int64_t* bytesRead) {
    // The range check runs before the length test, so an empty read past the end still fails. An
    // empty read that lies inside finishes here without touching the source again.
    if (settings_.refuseRangesPastEnd && (!wholeRangeInside(ctx, offset, length, buffer) || length == 0)) {
        return finishFully(ctx, offset, length, 0, bytesRead);
    }
    int64_t got = pread(ctx, offset, length, buffer);
    // A read crossing the known end was cut there. The rest starts at that end, so asking for
    // it refreshes the length once: a growing source delivers it, a finished one ends here.
    if (ctx->isOk() && got > 0 && got < length) {
        int64_t more = pread(ctx, offset + got, length - got, buffer + got);
        got += std::max<int64_t>(more, 0);
    }
    return finishFully(ctx, offset, length, got, bytesRead);
}

fluxcoro::coro::Lazy<bool> WcomPositionedReader::asyncReadFully(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset,
                                                                int64_t length, char* buffer, int64_t* bytesRead) {
    if (settings_.refuseRangesPastEnd && (!wholeRangeInside(ctx, offset, length, buffer) || length == 0)) {
        co_return finishFully(ctx, offset, length, 0, bytesRead);
    }
    int64_t got = co_await asyncPread(ctx, offset, length, buffer);
    if (ctx->isOk() && got > 0 && got < length) {
        int64_t more = co_await asyncPread(ctx, offset + got, length - got, buffer + got);
        got += std::max<int64_t>(more, 0);
    }
    co_return finishFully(ctx, offset, length, got, bytesRead);
}

bool WcomPositionedReader::finishFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, int64_t got,
                                       int64_t* bytesRead) {
    // The count reported to the caller is never negative, while got keeps its sign for the end
    // test below.
    int64_t placed = std::max<int64_t>(got, 0);
    if (bytesRead != nullptr) {
        *bytesRead = placed;
    }
    // An error from the read wins over the end of file error, which would hide the real cause.
    if (!ctx->isOk()) {
        return false;
    }
    // The end itself (-1) fails even for an empty read: it starts past the end.
    if (got < 0 || placed != length) {
        refuse(ctx, WdoCode::EndOfFile,
               "end of file after " + std::to_string(placed) + " of " + std::to_string(length) + " bytes at offset " +
                   std::to_string(offset));
        return false;
    }
    return true;
}

bool WcomPositionedReader::prepareVectored(std::shared_ptr<WdoHandleCtx>& ctx,
                                           std::vector<std::shared_ptr<WdoPreadRange>>& ranges) {
    // The whole list is validated before the tests and the sort below, which dereference every
    // entry and subtract offsets.
    for (const auto& range : ranges) {
        if (!range || range->offset < 0 || range->length < 0 || (range->length > 0 && range->buffer == nullptr)) {
            refuse(ctx, WdoCode::InvalidArgument, "invalid vectored read range");
            return false;
        }
    }
    if (settings_.refuseRangesPastEnd) {
        // offset + length > known, without the sum: the lengths come from the caller.
        auto pastEnd = [&ranges](int64_t known) {
            return std::any_of(ranges.begin(), ranges.end(), [known](const auto& range) {
                return range->offset > known || range->length > known - range->offset;
            });
        };
        int64_t known = lengthForWholeReads(ctx, pastEnd);
        if (known == kFailed) {
            return false;
        }
        if (pastEnd(known)) {
            refuse(ctx, WdoCode::InvalidParameter, "Request length exceeds file length");
            return false;
        }
    }
    // Callers find their ranges in offset order afterwards; ties keep a stable order.
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
        return a->offset != b->offset ? a->offset < b->offset : a->length < b->length;
    });
    return true;
}

int64_t WcomPositionedReader::preadv(std::shared_ptr<WdoHandleCtx>& ctx,
                                     std::vector<std::shared_ptr<WdoPreadRange>>& ranges) {
    if (!prepareVectored(ctx, ranges)) {
        return 0;
    }
    // The asked ranges cut at the end, in offset order; a range past the end stays empty.
    std::vector<VectoredPiece> pieces;
    for (const auto& range : ranges) {
        if (range->length == 0) {
            continue;
        }
        // Every range is bounded before the first fill starts, so a failure here returns 0 with no
        // buffer written.
        int64_t bounded = boundRead(ctx, range->offset, range->length, range->buffer);
        if (bounded == kFailed) {
            return 0;
        }
        if (bounded > 0) {
            pieces.push_back({range->offset, range->offset + bounded, range->buffer});
        }
    }
    // Grouping depends on this order: a group starts where its first piece starts, and each gap is
    // measured from the end reached so far.
    std::sort(pieces.begin(), pieces.end(), [](const VectoredPiece& a, const VectoredPiece& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });

    // One task per group, in offset order, each on a context of its own.
    std::vector<std::shared_ptr<WdoHandleCtx>> contexts;
    std::vector<int64_t> placed;
    std::vector<std::pair<size_t, size_t>> groups;
    for (size_t first = 0; first < pieces.size();) {
        // Grow the group while the next range starts within the gap and the fill stays bounded.
        size_t last = first;
        int64_t groupEnd = pieces[first].end;
        while (last + 1 < pieces.size()) {
            const VectoredPiece& next = pieces[last + 1];
            // A later piece can end earlier, as [10, 20) does after [0, 100), so the end must not
            // move back. Overlapping pieces give a negative gap and therefore pass the gap test;
            // only the span limit can separate them.
            int64_t newEnd = std::max(groupEnd, next.end);
            if (next.start - groupEnd > settings_.vectoredMergeGap ||
                newEnd - pieces[first].start > settings_.vectoredMaxMerged) {
                break;
            }
            groupEnd = newEnd;
            ++last;
        }
        // Both indexes are inclusive, so a group of one piece has first equal to last. With the
        // default settings, [0, 100) and [200, 300) form one group: a single fill of 300 bytes, of
        // which 200 are copied out.
        groups.emplace_back(first, last);
        first = last + 1;
    }
    // Sized in full before any task is created, because each task keeps a pointer to its own
    // element and a later resize could move them. The zeros also stand as the result of a group
    // that stops before its fill.
    placed.assign(groups.size(), 0);
    std::vector<fluxcoro::coro::Lazy<void>> tasks;
    tasks.reserve(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        std::shared_ptr<WdoHandleCtx> own = settings_.groupContext ? settings_.groupContext(ctx) : nullptr;
        // A groupContext function that returns null falls back to a plain context, so readGroup
        // always has one to report into.
        contexts.push_back(own ? own : std::make_shared<WdoHandleCtx>());
        tasks.push_back(readGroup(contexts.back(), &pieces, groups[i].first, groups[i].second, &placed[i]));
    }
    // Without an executor: every task starts on this thread and runs until its fill waits.
    auto outcomes = fluxcoro::coro::syncAwait(fluxcoro::coro::collectAll(std::move(tasks)));
    // Summed before the outcomes are inspected, so that a failed call also returns the bytes the
    // other groups placed.
    int64_t total = std::accumulate(placed.begin(), placed.end(), int64_t{0});
    // Groups were built in offset order and the outcomes follow task order, so the first failure
    // met is the one at the lowest offset. A task that ended with an error of its own is told
    // apart from one that reported through its context.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (outcomes[i].hasError()) {
            refuse(ctx, WdoCode::IOError, "vectored read of a range group failed");
            return total;
        }
        if (!contexts[i]->isOk()) {
            ctx->setStatus(contexts[i]->getStatus());
            return total;
        }
    }
    return total;
}

// Reads one group and reports only through its own context and its own placed element, so tasks
// running side by side share no mutable state here.
fluxcoro::coro::Lazy<void> WcomPositionedReader::readGroup(std::shared_ptr<WdoHandleCtx> ctx,
                                                           const std::vector<VectoredPiece>* pieces, size_t first,
                                                           size_t last, int64_t* placed) {
    const int64_t start = (*pieces)[first].start;
    int64_t end = start;
    for (size_t i = first; i <= last; ++i) {
        // The last piece need not reach furthest: in [0, 100) followed by [10, 20) the group ends
        // at 100, so every piece has to be looked at.
        end = std::max(end, (*pieces)[i].end);
    }
    if (first == last) {
        // One range: straight into its own buffer.
        int64_t filled = co_await source_->asyncFillRange(ctx, start, end - start, (*pieces)[first].buffer);
        *placed = checkFillCount(ctx, start, end - start, filled);
        co_return;
    }
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, WdoPage::READING);
    auto staging = WdoStoreCore::getInstance().getIOBufferService()->acquire(ctx, end - start, options);
    // A failure set by acquire is left as it is; the memory error is added only when no buffer
    // came back and the context is still clean. Returning here leaves placed at 0.
    if (!staging || !ctx->isOk()) {
        if (ctx->isOk()) {
            refuse(ctx, WdoCode::MemoryNotEnough, "no IO buffer to stage a vectored read");
        }
        co_return;
    }
    auto page = staging->getPageData(ctx);
    // The page must hold the whole span, since the fill writes end - start bytes into it.
    if (!ctx->isOk() || !page || static_cast<int64_t>(page->size()) < end - start) {
        if (ctx->isOk()) {
            refuse(ctx, WdoCode::IOError,
                   "alloc buffer length is " + std::to_string(page ? page->size() : 0) + " expected " +
                       std::to_string(end - start));
        }
        co_return;
    }
    // The staging buffer is a local of the coroutine, so it stays held while the fill is suspended
    // and until the pieces have been copied.
    int64_t filled = co_await source_->asyncFillRange(ctx, start, end - start, page->data());
    filled = checkFillCount(ctx, start, end - start, filled);
    int64_t copied = 0;
    for (size_t i = first; i <= last; ++i) {
        const VectoredPiece& piece = (*pieces)[i];
        // After a partial fill each piece gets only what was really read. With start 0 and 150
        // bytes filled, piece [100, 200) receives 50 bytes, and piece [200, 300) works out at -50,
        // which is clamped to 0.
        int64_t have = std::clamp<int64_t>(start + filled - piece.start, 0, piece.end - piece.start);
        std::memcpy(piece.buffer, page->data() + (piece.start - start), static_cast<size_t>(have));
        // Bytes shared by overlapping pieces count once per buffer, so this sum can exceed the
        // number of bytes filled.
        copied += have;
    }
    *placed = copied;
}

int64_t WcomPositionedReader::read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t length, char* buffer) {
    // The lock spans the read and the move, so two sequential readers cannot be given the same
    // bytes. It also means that seek, tell and the other position calls wait for a running read.
    std::lock_guard guard(positionLock_);
    int64_t got = pread(ctx, position_, length, buffer);
    // The end result of -1 must not move the position backwards.
    position_ += std::max<int64_t>(got, 0);
    return got;
}

bool WcomPositionedReader::readFully(std::shared_ptr<WdoHandleCtx>& ctx, int64_t length, char* buffer,
                                     int64_t* bytesRead) {
    std::lock_guard guard(positionLock_);
    // A local count is needed because bytesRead may be null while the position still has to move,
    // even after a failed read. The call below picks the positional overload, which does not take
    // the lock.
    int64_t placed = 0;
    bool ok = readFully(ctx, position_, length, buffer, &placed);
    position_ += placed;
    if (bytesRead != nullptr) {
        *bytesRead = placed;
    }
    return ok;
}

bool WcomPositionedReader::seek(std::shared_ptr<WdoHandleCtx>& ctx, int64_t position) {
    if (position < 0) {
        refuse(ctx, WdoCode::InvalidArgument, "cannot seek to negative offset " + std::to_string(position));
        return false;
    }
    std::lock_guard guard(positionLock_);
    int64_t known = source_->length(ctx);
    // Only a target beyond the known length triggers a refresh; a target equal to the length is
    // allowed and leaves the reader at the end. On any refusal position_ keeps its old value.
    if (ctx->isOk() && known >= 0 && position > known) {
        known = source_->refreshLength(ctx);
    }
    if (!ctx->isOk()) {
        return false;
    }
    if (known < 0 || position > known) {
        refuse(ctx, WdoCode::EndOfFile,
               "cannot seek past end of file: " + std::to_string(position) + " > " + std::to_string(known));
        return false;
    }
    position_ = position;
    return true;
}

int64_t WcomPositionedReader::skip(std::shared_ptr<WdoHandleCtx>& ctx, int64_t n) {
    if (n <= 0) {
        return 0;
    }
    std::lock_guard guard(positionLock_);
    // Uses the length as the source knows it, without a refresh. At position 90 of a known 100, a
    // skip of 50 moves 10.
    int64_t known = source_->length(ctx);
    if (!ctx->isOk() || known <= position_) {
        return 0;
    }
    int64_t moved = std::min(n, known - position_);
    position_ += moved;
    return moved;
}

int64_t WcomPositionedReader::available(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard guard(positionLock_);
    int64_t known = source_->length(ctx);
    // position_ is never negative, so this one comparison also turns an unknown, negative length
    // into 0.
    if (!ctx->isOk() || known <= position_) {
        return 0;
    }
    return known - position_;
}

int64_t WcomPositionedReader::tell() {
    std::lock_guard guard(positionLock_);
    return position_;
}

int64_t WcomPositionedReader::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                        char* buffer) {
    int64_t placed = 0;
    // The boolean result can be dropped because a short count comes with a failure in ctx. That is
    // the form checkFillCount accepts, so a reader stacked on this one passes the count and the
    // error on unchanged.
    readFully(ctx, offset, length, buffer, &placed);
    return placed;
}

int64_t WcomPositionedReader::length(std::shared_ptr<WdoHandleCtx>& ctx) { return source_->length(ctx); }

// Forwarded so that, with readers stacked on each other, a refresh asked of the outer one reaches
// the source at the bottom.
int64_t WcomPositionedReader::refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) { return source_->refreshLength(ctx); }
