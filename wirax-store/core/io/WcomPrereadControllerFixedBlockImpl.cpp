/*
 * Serves reads from one held block of bufferSize_ bytes and, once enough blocks have been loaded
 * without a far seek, downloads the following blocks ahead of the reader. read cuts a request at
 * block borders and calls bufferMore for a block that is not held. bufferMore takes the block from
 * a task or loads it with directRead, then lets prefetch top up the tasks. How often a task had to
 * be waited for, gathered by updateHitRate, decides whether more blocks are kept ahead. Nothing
 * here locks, so calls on one controller must not overlap.
 */
#include "wirax-store/core/io/WcomPrereadControllerFixedBlockImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrefetchTask.h"
#include "wirax-store/core/io/WcomPrefetcher.h"
#include "wirax-store/core/io/WcomPrereadOptionValue.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// ctx may carry no message; the log lines then get an empty text instead of following a null
// pointer.
std::string errorText(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : std::string();
}

}  // namespace

// Nothing is checked here. A caller that does not come through factory must itself pass a
// bufferSize of at least 1, since read divides by it.
WcomPrereadControllerFixedBlockImpl::WcomPrereadControllerFixedBlockImpl(std::shared_ptr<WcomPrefetcher> prefetcher,
                                                                         std::string fileName, int64_t fileSize,
                                                                         int64_t bufferSize, int32_t triggerThreshold,
                                                                         int32_t maxPrereadCnt, int64_t seekIgnoreRange,
                                                                         std::shared_ptr<WcomPrefetchMetrics> metrics)
    : WcomPrereadControllerImpl(std::move(metrics)),
      prefetcher_(std::move(prefetcher)),
      fileName_(std::move(fileName)),
      fileSize_(fileSize),
      bufferSize_(bufferSize),
      triggerThreshold_(triggerThreshold),
      maxPrereadCnt_(maxPrereadCnt),
      seekIgnoreRange_(seekIgnoreRange) {}

WcomPrereadOptions WcomPrereadControllerFixedBlockImpl::getDefaultOptions() {
    // bufferSize and seekIgnoreRange are equal here, so a step to the neighbouring block is not a
    // seek: only a distance greater than the range resets the read-ahead.
    return {
        {"bufferSize", "1048576"}, {"triggerThreshold", "4"}, {"maxPrereadCnt", "48"}, {"seekIgnoreRange", "1048576"}};
}

std::expected<WcomPrereadControllerFixedBlockImpl::Settings, std::string>
WcomPrereadControllerFixedBlockImpl::parseOptions(const WcomPrereadOptions& options) {
    Settings settings;
    if (auto it = options.find("fileName"); it != options.end()) {
        settings.fileName = it->second;
    }
    // Each key with its type's parser, where the value goes, and the smallest value it takes.
    auto take = [&options]<typename T>(const char* key, auto& target, T minimum) -> std::expected<void, std::string> {
        auto it = options.find(key);
        // An absent key is no error; the target keeps the value it already has.
        if (it == options.end()) {
            LOG(INFO) << "Failed to find key " << key << " from supplied options";
            return {};
        }
        auto value = wcomPrereadIntegerOption<T>(key, it->second);
        if (!value) {
            return std::unexpected(value.error());
        }
        if (*value < minimum) {
            return std::unexpected("Read-ahead option " + std::string(key) + " must be at least " +
                                   std::to_string(minimum) + ": \"" + it->second + "\"");
        }
        target = *value;
        return {};
    };
    std::expected<void, std::string> outcome;
    // The chain stops at the first refused key, whose error is the one returned. bufferSize starts
    // at 1 because it is a divisor, and maxPrereadCnt takes any integer because bufferMore treats
    // zero and below as no read-ahead.
    if (!(outcome = take("bufferSize", settings.bufferSize, int64_t{1})) ||
        !(outcome = take("triggerThreshold", settings.triggerThreshold, int32_t{0})) ||
        !(outcome = take("maxPrereadCnt", settings.maxPrereadCnt, std::numeric_limits<int32_t>::min())) ||
        !(outcome = take("seekIgnoreRange", settings.seekIgnoreRange, int32_t{0}))) {
        return std::unexpected(outcome.error());
    }
    return settings;
}

std::shared_ptr<WcomPrereadControllerFixedBlockImpl> WcomPrereadControllerFixedBlockImpl::factory(
    const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
    const std::shared_ptr<WcomPrefetchMetrics>& metrics) {
    auto settings = parseOptions(options);
    if (!settings) {
        LOG(WARNING) << "Refused fixed-block read-ahead: " << settings.error();
        return nullptr;
    }
    // Tested after the options so that the log line can name the file.
    if (!prefetcher || fileSize < 0) {
        LOG(WARNING) << "Refused fixed-block read-ahead on file " << settings->fileName << ": "
                     << (prefetcher ? "negative file size " + std::to_string(fileSize) : std::string("no prefetcher"));
        return nullptr;
    }
    VLOG(99) << "Initializing prereader on file " << settings->fileName << " with options "
             << " bufferSize " << settings->bufferSize << " triggerThreshold " << settings->triggerThreshold
             << " maxPrereadCnt " << settings->maxPrereadCnt << " seekIgnoreRange " << settings->seekIgnoreRange;
    return std::make_shared<WcomPrereadControllerFixedBlockImpl>(
        prefetcher, settings->fileName, fileSize, settings->bufferSize, settings->triggerThreshold,
        settings->maxPrereadCnt, settings->seekIgnoreRange, metrics);
}

// Gives the held block's page data if it has at least `needed` bytes, counted from the block's
// start; otherwise null with the reason in ctx. The page is asked for again on each call, so one
// that was lost since the last read is noticed before any copy.
std::shared_ptr<WdoPageData> WcomPrereadControllerFixedBlockImpl::currentBlockData(std::shared_ptr<WdoHandleCtx>& ctx,
                                                                                   int64_t needed) {
    if (!currentBuffer_) {
        ctx->setError(1000, "page is null when get buffer");
        return nullptr;
    }
    auto data = currentBuffer_->getPageData(ctx);
    if (!ctx->isOk()) {
        return nullptr;
    }
    if (!data || static_cast<int64_t>(data->size()) < needed) {
        const auto held = data ? data->size() : 0;
        ctx->setError(WdoCode::IOError,
                      ("buffer length is " + std::to_string(held) + " expected " + std::to_string(needed)).c_str());
        return nullptr;
    }
    return data;
}

void WcomPrereadControllerFixedBlockImpl::read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length,
                                               char* dst) {
    if (closed_) {
        ctx->setError(1000, "Prereader already closed");
        return;
    }
    // With length known not to be negative, comparing offset with fileSize_ - length avoids the
    // overflow that offset + length could cause. A length above the file size makes the right side
    // negative and is refused. An empty read passes even with a null dst.
    if (offset < 0 || length < 0 || offset > fileSize_ - length || (length > 0 && dst == nullptr)) {
        LOG(WARNING) << "Request out of range fileSize " << fileSize_ << " file " << fileName_ << " request " << offset
                     << "~" << length;
        ctx->setError(1000, "Request out of range");
        return;
    }
    CommonTimer timer;
    const int64_t requestOffset = offset;
    const int64_t requestLength = length;
    while (length > 0) {
        // With 1048576-byte blocks, a read of 1000000 bytes at 1500000 starts in the block at
        // 1048576 and first takes the 597152 bytes up to 2097152. The next pass takes the
        // remaining 402848 from the block that starts there.
        const int64_t blockStart = bufferSize_ * (offset / bufferSize_);
        const int64_t chunk = std::min(length, blockStart + bufferSize_ - offset);
        if (blockStart != currentBlockOffset_ || !currentBuffer_) {
            bufferMore(ctx, blockStart);
        }
        std::shared_ptr<WdoPageData> data;
        if (ctx->isOk()) {
            data = currentBlockData(ctx, offset - blockStart + chunk);
        }
        if (!data) {
            // The block could not be held (no memory, a failed download, a lost page): read
            // the whole rest of the request straight into the caller's memory, once.
            VLOG(99) << fileName_ << " Cannot buffer more with error " << errorText(ctx)
                     << ", will try to direct read offset " << offset << " length " << length;
            ctx->clear();
            // Forgetting the block makes the next read try bufferMore again. The tasks and the hit
            // counts stay as they are.
            currentBuffer_.reset();
            currentBlockOffset_ = -1;
            if (metrics_) {
                metrics_->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::PrefetchFallbackMemInsufficientCount),
                                     2, 1);
            }
            // offset, length and dst have moved past the chunks already copied, so only the
            // missing rest is fetched.
            prefetcher_->fetch(ctx, offset, length, dst, metrics_);
            if (!ctx->isOk()) {
                return;
            }
            break;
        }
        std::memcpy(dst, data->data() + (offset - blockStart), static_cast<size_t>(chunk));
        offset += chunk;
        dst += chunk;
        length -= chunk;
    }
    VLOG(2) << fileName_ << " Finished read request offset " << requestOffset << " length " << requestLength << " in "
            << timer.elapsed2();
}

void WcomPrereadControllerFixedBlockImpl::bufferMore(std::shared_ptr<WdoHandleCtx>& ctx, int64_t blockStart) {
    // The held block is about to be replaced; until the new one is complete nothing is held.
    currentBlockOffset_ = -1;
    // The distance counts in both directions. With a range and a block size of 1 MiB, going from 4
    // MiB to 5 MiB or back to 3 MiB keeps the read-ahead, while going to 6 MiB resets it.
    if (blockStart - lastBufferOffset_ > seekIgnoreRange_ || blockStart - lastBufferOffset_ < -seekIgnoreRange_) {
        VLOG(99) << fileName_ << " Current offset " << blockStart << ", last offset " << lastBufferOffset_
                 << ", exceeds seek ignore range " << seekIgnoreRange_ << ", will reset preread";
        resetPreread();
    }
    bufferCount_ += 1;
    lastBufferOffset_ = blockStart;
    const int64_t next = blockStart + bufferSize_;
    // The last block may be short: a file of 2.5 MiB with 1 MiB blocks ends in a block of 0.5 MiB.
    const int64_t len = std::min(fileSize_ - blockStart, bufferSize_);
    if (prereadCount_ != 0) {
        bool hit = true;
        if (auto task = locatePrefetchTask(blockStart)) {
            // Asked before getBuffer, which may wait. A task still running at this point counts as
            // not hit, even though the read gets its bytes in the end.
            hit = task->isReady();
            VLOG(99) << fileName_ << " Hit preread task for offset " << blockStart << ", ready "
                     << (hit ? "true" : "false");
            CommonTimer wait;
            currentBuffer_ = task->getBuffer(ctx, metrics_);
            if (!hit) {
                VLOG(2) << fileName_ << " Wait preread task ready for offset " << blockStart << " for "
                        << wait.elapsed2();
            }
            // Checks the whole block now, so a page that is too short becomes an error that the
            // direct read below can still make good.
            if (ctx->isOk()) {
                currentBlockData(ctx, len);
            }
            if (!ctx->isOk()) {
                LOG(WARNING) << fileName_ << " Error when get buffer from preread tasks for offset " << blockStart
                             << ", " << errorText(ctx);
                // directRead judges its own steps by ctx, so the task's error has to go first.
                ctx->clear();
                directRead(ctx, blockStart, len);
                if (!ctx->isOk()) {
                    return;
                }
            }
        } else {
            VLOG(99) << fileName_ << " Miss preread for offset " << blockStart;
            directRead(ctx, blockStart, len);
            if (!ctx->isOk()) {
                return;
            }
        }
        // Blocks before the check offset give no sample, because their tasks had little or no lead
        // over the reader.
        if (blockStart >= hitRateCheckOffset_) {
            VLOG(99) << fileName_ << " Update hit rate, current hit " << (hit ? 1 : 0);
            updateHitRate(hit, next);
        }
    } else {
        VLOG(99) << fileName_ << " No preread for offset " << blockStart;
        directRead(ctx, blockStart, len);
        if (!ctx->isOk()) {
            return;
        }
        // With a threshold of 4 and reading from block 0, the fourth load, block 3, starts the
        // read-ahead with a count of 2. Blocks 4 and 5 are submitted below, and samples are taken
        // from block 5 on.
        if (maxPrereadCnt_ > 0 && bufferCount_ >= triggerThreshold_) {
            VLOG(99) << fileName_ << " Start preread at offset " << blockStart;
            prereadCount_ = 2;
            resetHitRate();
            hitRateCheckOffset_ = blockStart + 2 * bufferSize_;
        }
    }
    VLOG(99) << fileName_ << " Current preread count is " << prereadCount_ << ", real preread count is " << roundCount_;
    if (prereadCount_ > 0) {
        prefetch(next);
    }
    // Set last: the early returns above leave -1 here, so a block that failed to load is not
    // mistaken for a held one.
    currentBlockOffset_ = blockStart;
}

void WcomPrereadControllerFixedBlockImpl::directRead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t blockStart,
                                                     int64_t length) {
    // The old block is released before the new buffer is requested, so the two are not held by
    // this controller at once.
    currentBuffer_.reset();
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, WdoPage::READING);
    auto buffer = WdoStoreCore::getInstance().getIOBufferService()->acquire(ctx, length, options);
    if (!ctx->isOk()) {
        return;
    }
    if (!buffer) {
        ctx->setError(1000, "Failed to allocate buffer");
        return;
    }
    prefetcher_->bufferFetch(ctx, blockStart, length, buffer, metrics_);
    // The buffer becomes the current one only when completely read; after a failure currentBuffer_
    // stays null.
    if (ctx->isOk()) {
        currentBuffer_ = std::move(buffer);
    }
}

std::shared_ptr<WcomPrefetchTask> WcomPrereadControllerFixedBlockImpl::locatePrefetchTask(int64_t offset) {
    const int64_t blockStart = bufferSize_ * (offset / bufferSize_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->first == blockStart) {
            VLOG(99) << fileName_ << " Found prefetch task at offset " << it->first;
            // The task stays in the map, so going back to this block within the seek range finds
            // it again without a new download.
            return it->second;
        }
        if (it->first > blockStart) {
            break;
        }
        // Dropped on the way to the wanted block. With 1 MiB blocks and range, looking for 5 MiB
        // keeps the task at 4 MiB and erases the one at 3 MiB. The walk can stop at the first
        // larger offset because the keys ascend.
        if (it->first < blockStart - seekIgnoreRange_) {
            VLOG(99) << fileName_ << " Remove prefetch task at offset " << it->first << ", current offset "
                     << blockStart;
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    return nullptr;
}

void WcomPrereadControllerFixedBlockImpl::prefetch(int64_t offset) {
    VLOG(99) << fileName_ << " Start to prefetch from offset " << offset << ", total count " << prereadCount_;
    roundCount_ = 0;
    while (roundCount_ < prereadCount_) {
        if (offset >= fileSize_) {
            break;
        }
        // A block that already has a task counts towards the round without a new submission. With
        // a count of 2 and a task for block 5, a call starting at block 5 submits only block 6.
        if (!tasks_.contains(offset)) {
            // Each submission has its own ctx, so a refused one ends this round but does not fail
            // the read that caused it.
            auto ctx = std::make_shared<WdoHandleCtx>();
            auto task =
                prefetcher_->submitPrefetchTask(ctx, offset, std::min(bufferSize_, fileSize_ - offset), metrics_);
            if (!ctx->isOk() || !task) {
                VLOG(99) << fileName_ << " Prefetch task failed for " << errorText(ctx) << ", abandon prefetch";
                break;
            }
            VLOG(2) << fileName_ << " Add prefetch task at offset " << offset;
            tasks_.emplace(offset, std::move(task));
        }
        roundCount_ += 1;
        offset += bufferSize_;
    }
}

void WcomPrereadControllerFixedBlockImpl::updateHitRate(bool hit, int64_t next) {
    hits_ += hit ? 1 : 0;
    samples_ += 1;
    if (samples_ != kWindow) {
        return;
    }
    // roundCount_ is still that of the previous prefetch call. If that round fell short, at the
    // end of the file or on a refused submission, a higher count would not help, so it stays; it
    // also stays when the whole window was ready in time.
    if (hits_ < samples_ && prereadCount_ == roundCount_) {
        increaseHitRate(next);
    }
    VLOG(99) << fileName_ << " Current hit rate " << static_cast<double>(hits_) / kWindow << ", prepread count set to "
             << prereadCount_;
    resetHitRate();
}

void WcomPrereadControllerFixedBlockImpl::increaseHitRate(int64_t next) {
    // Fewer hits give stronger growth: with half the window hit and a count of 4, the result is
    // 1.5 * 4 = 6 times kFactor, rounded and then limited to maxPrereadCnt_.
    const double grown = (2.0 - static_cast<double>(hits_) / kWindow) * kFactor * prereadCount_;
    const auto newCount = static_cast<int32_t>(std::min<double>(std::round(grown), maxPrereadCnt_));
    // After a rise, sampling pauses for half the old count, so the new depth can take effect
    // before it is judged. An old count of 8 moves the next check 4 blocks further on.
    if (prereadCount_ < newCount) {
        next += (prereadCount_ / 2) * bufferSize_;
    }
    hitRateCheckOffset_ = next;
    prereadCount_ = newCount;
}

void WcomPrereadControllerFixedBlockImpl::resetHitRate() {
    hits_ = 0;
    samples_ = 0;
}

// The flag has to be set before the map lets go of the tasks, since whatever runs them may still
// hold them and would otherwise download blocks nobody will read.
void WcomPrereadControllerFixedBlockImpl::skipAllTasks() {
    for (auto& [offset, task] : tasks_) {
        task->setSkip(true);
    }
    tasks_.clear();
}

// Returns to the state before any read-ahead, so triggerThreshold_ blocks must be loaded again
// before it restarts. lastBufferOffset_ is left to bufferMore, which sets it right after this
// call.
void WcomPrereadControllerFixedBlockImpl::resetPreread() {
    skipAllTasks();
    hitRateCheckOffset_ = 0;
    prereadCount_ = 0;
    roundCount_ = 0;
    bufferCount_ = 0;
    resetHitRate();
}

// May be called more than once: the later calls find no tasks and no buffer. closed_ stays set, so
// the controller cannot be used for reading again.
void WcomPrereadControllerFixedBlockImpl::close() {
    VLOG(99) << fileName_ << " Close preread controller";
    skipAllTasks();
    currentBuffer_.reset();
    currentBlockOffset_ = -1;
    closed_ = true;
}
