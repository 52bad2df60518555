#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>

#include "wirax-store/core/io/WcomPrereadControllerImpl.h"

class WdoIOBuffer;
class WdoPageData;
class WcomPrefetchTask;

// Fixed-block read-ahead: the source is cut into blocks of bufferSize bytes; the block
// being read is kept in one IO buffer, and once a stream has buffered triggerThreshold
// blocks without seeking, the following blocks are kept in flight as prefetch tasks.
// Their number starts at 2 and grows with every window of 4 blocks in which some were
// not ready yet, up to maxPrereadCnt; a jump of more than seekIgnoreRange between
// consecutive blocks drops the read-ahead and starts over. Read-ahead takes memory only
// when the pool has room at once. One stream thread at a time; no lock.
class WcomPrereadControllerFixedBlockImpl : public WcomPrereadControllerImpl {
public:
    struct Settings {
        std::string fileName;
        int64_t bufferSize = 1048576;
        int32_t triggerThreshold = 4;
        int32_t maxPrereadCnt = 48;
        int64_t seekIgnoreRange = 1048576;
    };

    WcomPrereadControllerFixedBlockImpl(std::shared_ptr<WcomPrefetcher> prefetcher, std::string fileName,
                                        int64_t fileSize, int64_t bufferSize, int32_t triggerThreshold,
                                        int32_t maxPrereadCnt, int64_t seekIgnoreRange,
                                        std::shared_ptr<WcomPrefetchMetrics> metrics);

    // Null when an option holds a bad value (the warning names the key and the value) or
    // the file size is negative. A missing key takes its default.
    static std::shared_ptr<WcomPrereadControllerFixedBlockImpl> factory(
        const std::shared_ptr<WcomPrefetcher>& prefetcher, int64_t fileSize, const WcomPrereadOptions& options,
        const std::shared_ptr<WcomPrefetchMetrics>& metrics);
    // The settings the options give, or the reason they are refused: a value that is not a
    // whole decimal number, out of its type's range, a block size not above 0, or a
    // negative trigger threshold or seek range.
    static std::expected<Settings, std::string> parseOptions(const WcomPrereadOptions& options);
    static WcomPrereadOptions getDefaultOptions();

    void read(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* dst) override;
    void close() override;

    // For tests and logs.
    int32_t getPrereadCount() const { return prereadCount_; }
    size_t getTaskCount() const { return tasks_.size(); }

private:
    // Makes currentBuffer_ hold the block at blockStart (from a prefetch task or a direct
    // read) and keeps read-ahead going; on failure currentBuffer_ holds no block.
    void bufferMore(std::shared_ptr<WdoHandleCtx>& ctx, int64_t blockStart);
    void directRead(std::shared_ptr<WdoHandleCtx>& ctx, int64_t blockStart, int64_t length);
    std::shared_ptr<WcomPrefetchTask> locatePrefetchTask(int64_t offset);
    void prefetch(int64_t offset);
    void updateHitRate(bool hit, int64_t next);
    void increaseHitRate(int64_t next);
    void resetHitRate();
    void resetPreread();
    void skipAllTasks();
    // The page data of currentBuffer_ when it holds [0, needed) of the block; otherwise null
    // with the failure in ctx.
    std::shared_ptr<WdoPageData> currentBlockData(std::shared_ptr<WdoHandleCtx>& ctx, int64_t needed);

    const std::shared_ptr<WcomPrefetcher> prefetcher_;
    const std::string fileName_;
    const int64_t fileSize_;
    const int64_t bufferSize_;
    const int32_t triggerThreshold_;
    const int32_t maxPrereadCnt_;
    const int64_t seekIgnoreRange_;

    int64_t currentBlockOffset_ = -1;
    std::shared_ptr<WdoIOBuffer> currentBuffer_;
    std::map<int64_t, std::shared_ptr<WcomPrefetchTask>> tasks_;
    int64_t lastBufferOffset_ = 0;
    int32_t prereadCount_ = 0;
    int32_t roundCount_ = 0;
    int32_t bufferCount_ = 0;
    int32_t hits_ = 0;
    int32_t samples_ = 0;
    int64_t hitRateCheckOffset_ = 0;
    bool closed_ = false;

    static constexpr int32_t kWindow = 4;
    static constexpr double kFactor = 1.0;
};
