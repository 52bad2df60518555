/*
 * Sends reads to one of two back ends created by init: controller_ for read-ahead, or positioned_
 * and context_ for exact ranges. init therefore has to run before the first read. All paths work
 * from length_, the known object size, and the controller is built for that size. The appendable
 * reader puts a length refresh in front of the base read and pread, and replaces the controller
 * when the size changed; preadv has no such step and uses the last known length. The final
 * function makes both readers available through the stream factory.
 */
#include "wirax-cloud/core/io/WdcObjectReaders.h"

#include <algorithm>
#include <chrono>

#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcPrefetcher.h"
#include "wirax-cloud/core/io/WdcPrereadMetrics.h"
#include "wirax-cloud/core/io/WdcReaderContext.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/io/WcomPositionedReader.h"
#include "wirax-store/core/io/WcomPrereadController.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

using RangeList = std::vector<std::shared_ptr<WdoPreadRange>>;

std::string rangeText(int64_t offset, int64_t length) {
    return "[ off = " + std::to_string(offset) + ", len = " + std::to_string(length) + " ]";
}

// Wall-clock seconds since the epoch, the same unit that setLastRefresh takes.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WdcCommonReader::WdcCommonReader(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcStoreConfig> config,
                                 std::shared_ptr<std::string> streamId)
    : options_(std::move(options)), config_(std::move(config)), streamId_(std::move(streamId)) {}

// The order matters: the context needs path_ and length_, the positioned reader is built on the
// context, and buildController passes on metrics_ and columnar_.
void WdcCommonReader::init(Ctx, std::shared_ptr<std::string> path, int64_t length, bool columnar) {
    path_ = std::move(path);
    length_ = length;
    columnar_ = columnar;
    context_ = std::make_shared<WdcReaderContext>(path_, options_, streamId_, length_);
    // Every read of an object reader comes back whole or fails: a vectored range past the end
    // is refused like a positional one, not cut.
    WcomPositionedReader::Settings settings;
    settings.refuseRangesPastEnd = true;
    positioned_ = std::make_shared<WcomPositionedReader>(context_, settings);
    metrics_ = std::make_shared<WdcPrereadMetrics>(streamId_);
    buildController();
}

// Builds read-ahead for the current length_ and path_, so both must be set first. Without a config
// the settings map stays empty. An existing controller is simply replaced, which is why a caller
// that has one closes it beforehand.
void WdcCommonReader::buildController() {
    std::unordered_map<std::string, std::string> settings;
    if (config_) settings = config_->getPrereadControllerOptions(path_, columnar_);
    auto prefetcher = std::make_shared<WdcPrefetcher>(options_, path_);
    controller_ = WcomPrereadController::factory(prefetcher, length_, settings, metrics_);
}

// A null buffer is accepted only for a zero length. With length_ 100, offset 90 and length 20 fail
// because 20 > 10, while offset 100 with length 0 passes: an empty read at the very end is valid.
// Comparing with the remainder avoids overflow for huge lengths.
bool WdcCommonReader::checkRange(const Ctx& ctx, int64_t offset, int64_t length, const char* buffer) const {
    if (offset < 0 || length < 0 || (length > 0 && buffer == nullptr)) {
        ctx->setError(WdoCode::InvalidArgument, ("invalid read range " + rangeText(offset, length)).c_str());
        return false;
    }
    // offset + length > length_, without the sum.
    if (offset > length_ || length > length_ - offset) {
        ctx->setError(WdoCode::InvalidParameter, "Request length exceeds file length");
        return false;
    }
    return true;
}

void WdcCommonReader::read(Ctx ctx, int64_t offset, int64_t length, char* buffer) {
    if (!checkRange(ctx, offset, length, buffer)) return;
    CommonTimer timer;
    VLOG(99) << "Cache mode blocklet reader starts to read path " << *path_ << ", offset " << offset << ", length "
             << length;
    std::shared_ptr<WdoHandleCtx> handle = ctx;
    if (!controller_) {
        ctx->setError(WdoCode::InternalError, "read-ahead is not available for this stream");
        return;
    }
    // An empty read succeeds without reaching the controller, although a missing controller has
    // already been reported as an error above.
    if (length > 0) controller_->read(handle, offset, length, buffer);
    VLOG(99) << "Current buffer usage " << WdoStoreCore::getInstance().getIOBufferService()->getTotalConsumedBytes();
    VLOG(99) << "Successfully read path " << *path_ << ", offset " << offset << ", length " << length << ", dur "
             << timer.elapsed2();
    // Whatever code read-ahead set, the caller sees InternalError with the original message. Range
    // errors keep their own codes, since they return before this point.
    if (!ctx->isOk()) ctx->setError(WdoCode::InternalError, ctx->getErrMsg());
}

void WdcCommonReader::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) {
    // The columnar flag given to init picks which profile decides; without a config the exact
    // ranged read is used.
    const bool viaReadAhead = config_ && (columnar_ ? config_->columnarProfile : config_->defaultProfile).preadEnable;
    if (viaReadAhead) {
        VLOG(99) << "Delegating to read since prefetch for pread is enabled";
        // read is virtual, so on an appendable reader this reaches the override, which runs its
        // length check again before the base read.
        read(ctx, offset, length, buffer);
        return;
    }
    if (!checkRange(ctx, offset, length, buffer)) return;
    std::shared_ptr<WdoHandleCtx> handle = ctx;
    // positioned_ was built on this same context, so the context gets the current length before
    // the read starts.
    context_->setLength(length_);
    positioned_->readFully(handle, offset, length, buffer);
}

// One pass that compares each range with the last group only, so the input must be sorted by
// offset. With a gap limit of 16384, ranges (0, 100) and (200, 100) share a group of length 300,
// and (20000, 100) starts a new one because its gap is 19700. The gap bytes inside a group are
// part of its span.
std::vector<WdcCommonReader::Group> WdcCommonReader::mergeRanges(const RangeList& sorted, int64_t minSeekSize,
                                                                 int64_t maxMergedSize) {
    std::vector<Group> groups;
    for (const auto& range : sorted) {
        // An empty range needs no bytes, and an empty request would ask for the whole rest.
        if (range->length == 0) continue;
        if (!groups.empty()) {
            Group& group = groups.back();
            const int64_t groupEnd = group.start + group.length;
            // The first test covers ranges that overlap the group: they start before its end and
            // never count as far away.
            const bool farAway = range->offset >= groupEnd && range->offset - groupEnd > minSeekSize;
            // The maximum keeps the group from shrinking when a range lies inside it: (10, 20)
            // joining (0, 100) leaves the length at 100.
            const int64_t newLength = std::max(groupEnd, range->offset + range->length) - group.start;
            // The size limit only stops merging. A single range above it still becomes one group,
            // and an overlapping range that would exceed it starts its own group, so the shared
            // bytes are requested twice.
            if (!farAway && newLength <= maxMergedSize) {
                group.length = newLength;
                group.ranges->push_back(range);
                continue;
            }
        }
        groups.push_back({range->offset, range->length, std::make_shared<RangeList>(1, range)});
    }
    return groups;
}

void WdcCommonReader::preadv(Ctx ctx, RangeList& ranges) {
    CommonTimer timer;
    int64_t inputTotal = 0;
    std::string log;
    if (!positioned_) {
        ctx->setError(WdoCode::InternalError, "the reader is not initialised");
        return;
    }
    // Logged before prepareVectored sorts the list, so this shows the caller's own order.
    for (const auto& range : ranges) {
        if (!range) continue;  // refused below
        log.append(" ").append(rangeText(range->offset, range->length));
    }
    std::shared_ptr<WdoHandleCtx> handle = ctx;
    context_->setLength(length_);
    // Checked against the known length and sorted in place before anything is sent.
    if (!positioned_->prepareVectored(handle, ranges)) return;
    // Summed once the ranges are known to lie in the object, so the sum cannot overflow.
    for (const auto& range : ranges) {
        inputTotal += range->length;
    }
    VLOG(99) << "Preadv input ranges " << log;
    // Without a config, gaps up to 16 KiB are bridged and merged spans stop at 2 MiB.
    const int64_t minSeek = config_ ? config_->vectoredReadMinSeekSize : 16384;
    const int64_t maxMerged = config_ ? config_->vectoredReadMaxMergedSize : 2097152;
    auto groups = mergeRanges(ranges, minSeek, maxMerged);

    int64_t mergedTotal = 0;
    log.clear();
    // groupCtx and reads are filled in step with groups, so index i means the same group in all
    // three and in outcomes.
    std::vector<std::shared_ptr<WdoHandleCtx>> groupCtx;
    std::vector<fluxcoro::coro::Lazy<void>> reads;
    for (const auto& group : groups) {
        mergedTotal += group.length;
        log.append(" ").append(rangeText(group.start, group.length));
        // Each group fails on its own context, so the first failure in group order is the one reported.
        groupCtx.push_back(std::make_shared<WdcStoreHandleCtx>());
        reads.push_back(context_->lazyPreadBackend(groupCtx.back(), group.start, group.length, group.ranges));
    }
    VLOG(99) << "Preadv submit " << groups.size() << " tasks for ranges " << log;
    // The calling thread waits here for the whole set, so the contexts are complete when they are
    // examined below.
    auto outcomes = fluxcoro::coro::syncAwait(fluxcoro::coro::collectAll(std::move(reads)));
    VLOG(99) << "Successfully preadv with " << ranges.size() << " ranges, inputTotalSize " << inputTotal
             << ", mergedTotalSize " << mergedTotal << ", dur " << timer.elapsed2();
    for (size_t i = 0; i < groups.size(); ++i) {
        // An error carried by the task itself has no store status and becomes a plain IOError. A
        // failure recorded in the group's context keeps its code and message. When every range was
        // empty there are no groups, and the call succeeds.
        if (outcomes[i].hasError()) {
            ctx->setError(WdoCode::IOError, "vectored read failed");
            return;
        }
        if (!groupCtx[i]->isOk()) {
            ctx->setError(groupCtx[i]->getStatus()->code, groupCtx[i]->getErrMsg());
            return;
        }
    }
}

void WdcCommonReader::close(Ctx) {
    if (controller_) controller_->close();
}

// The length is fixed at init for this reader; only the appendable one changes it.
int64_t WdcCommonReader::updateFileSizeIfNeed(Ctx, int64_t, int64_t) { return length_; }

WdcAppendableReader::WdcAppendableReader(std::shared_ptr<WdcObjectHttpOptions> options,
                                         std::shared_ptr<WdcStoreConfig> config, int32_t refreshIntervalSeconds,
                                         std::shared_ptr<std::string> streamId)
    : WdcCommonReader(std::move(options), std::move(config), std::move(streamId)),
      refreshInterval_(refreshIntervalSeconds),
      lastRefresh_(nowSeconds()) {}

// The refresh has to come first, because the base read refuses anything past length_. Only a
// failure recorded in ctx stops the read; the returned length is not used.
void WdcAppendableReader::read(Ctx ctx, int64_t offset, int64_t length, char* buffer) {
    updateFileSizeIfNeed(ctx, offset, length);
    if (ctx->isOk()) WdcCommonReader::read(ctx, offset, length, buffer);
}

void WdcAppendableReader::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) {
    updateFileSizeIfNeed(ctx, offset, length);
    if (ctx->isOk()) WdcCommonReader::pread(ctx, offset, length, buffer);
}

int64_t WdcAppendableReader::updateFileSizeIfNeed(Ctx ctx, int64_t offset, int64_t length) {
    // A range inside the known length costs no request to the store.
    if (offset >= 0 && length >= 0 && offset <= length_ && length <= length_ - offset) return length_;
    const int64_t now = nowSeconds();
    // With an interval of 10 and a last refresh at 100, a read at 105 keeps the old length and is
    // then refused by the range check. An interval of zero or less turns this limit off. The clock
    // starts at construction, so the limit also applies right after opening.
    if (refreshInterval_ > 0 && now - lastRefresh_ < refreshInterval_) return length_;
    auto url = std::make_shared<WdcUrl>(path_);
    url->init(ctx);
    if (!ctx->isOk()) return 0;
    WdcGetFileStatusInnerCall call(options_);
    call.setBucket(url->bucket);
    call.setPath(url->objectPath);
    call.setLsExtended(true);
    call.setVersions(false);
    // The lookup has its own context so that its failure does not become the read's error. The old
    // length then stands, and lastRefresh_ is not moved, so the next read past the end may ask
    // again at once.
    auto statusCtx = std::make_shared<WdcStoreHandleCtx>();
    call.execute(statusCtx);
    if (!statusCtx->isOk() || !call.getResponse()) return length_;
    const int64_t size = call.getResponse()->getSize();
    // Any different size is taken, a smaller one included; a negative one is ignored.
    if (size != length_ && size >= 0) {
        VLOG(99) << "Object length of " << *path_ << " changed from " << length_ << " to " << size;
        length_ = size;
        context_->setLength(length_);
        // The old controller was built for the old length, so it is closed before a new one takes
        // its place.
        if (controller_) controller_->close();
        buildController();
    }
    // Also set when the size did not change, so repeated reads past the end stay within the
    // interval.
    lastRefresh_ = now;
    return length_;
}

// Slots already filled are left alone, so a second call changes nothing and a reader installed
// earlier stays.
void wdcRegisterObjectReaders() {
    auto& factory = WdcIoStreamFactory::instance();
    if (!factory.commonReader) {
        factory.commonReader = [](auto options, auto config, auto uuid) -> std::shared_ptr<WdcAbstractReader> {
            return std::make_shared<WdcCommonReader>(std::move(options), std::move(config), std::move(uuid));
        };
    }
    if (!factory.appendableReader) {
        factory.appendableReader = [](auto options, auto config, int32_t interval,
                                      auto uuid) -> std::shared_ptr<WdcAbstractReader> {
            return std::make_shared<WdcAppendableReader>(std::move(options), std::move(config), interval,
                                                         std::move(uuid));
        };
    }
}
