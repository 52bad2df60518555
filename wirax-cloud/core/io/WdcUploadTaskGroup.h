#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-store/core/io/WdoPartUploadGroup.h"

class WdcObjectHttpOptions;
class WdcStoreConfig;
class WdoStoreHandleCtx;

// One UploadPart of an object: `length` bytes of the staged part from `localFileOffset`.
class WdcUploadTask : public WdoPartUploadTask {
public:
    WdcUploadTask(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcUploadDataBlock> block,
                  int64_t localFileOffset, bool deleteLocalFile, int32_t partNumber, int64_t length,
                  std::shared_ptr<std::string> uploadId, int64_t largePartThreshold,
                  std::weak_ptr<WdoPartUploadGroup> group, std::shared_ptr<std::string> metricsLabel);

    const std::shared_ptr<WdcObjectHttpOptions>& getOptions() const { return options_; }
    const std::shared_ptr<WdcUploadDataBlock>& getDataBlock() const { return block_; }
    const std::shared_ptr<std::string>& getLocalPartFile() const { return localPartFile_; }
    int64_t getLocalFileOffset() const { return localFileOffset_; }
    bool getDeleteLocalFile() const { return deleteLocalFile_; }
    int64_t getLargePartThreshold() const { return largePartThreshold_; }
    const std::shared_ptr<std::string>& getMetricsLabel() const { return metricsLabel_; }

private:
    std::shared_ptr<WdcObjectHttpOptions> options_;
    std::shared_ptr<WdcUploadDataBlock> block_;
    std::shared_ptr<std::string> localPartFile_;
    int64_t localFileOffset_;
    bool deleteLocalFile_;
    int64_t largePartThreshold_;
    std::shared_ptr<std::string> metricsLabel_;
};

// The part uploads of one object writer, sent with the object calls. `path` is the object's
// URL without user info: it appears in messages. Only the writer's thread calls it; see
// WdoPartUploadGroup for how parts run and are bounded.
class WdcUploadTaskGroup {
public:
    // Why a wait stopped when no task failed: a part did not end in time.
    static constexpr int32_t kWaitTimeout = 4118;

    WdcUploadTaskGroup(std::shared_ptr<WdcStoreConfig> config, std::shared_ptr<std::string> path,
                       int32_t maxUnfinishedTasks, int64_t largePartThreshold,
                       std::shared_ptr<std::string> metricsLabel);

    void submitTask(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcUploadDataBlock> block,
                    int32_t partNumber, int64_t length, std::shared_ptr<std::string> uploadId);
    void submitTask(std::shared_ptr<WdcObjectHttpOptions> options, std::shared_ptr<WdcUploadDataBlock> block,
                    int64_t localFileOffset, bool deleteLocalFile, int32_t partNumber, int64_t length,
                    std::shared_ptr<std::string> uploadId);
    // Waits for the parts in hand-over order; the first failed part's code and message, or
    // 4118 "Wait upload timeout", go to ctx.
    void waitForTasksComplete(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    int32_t getUnfinishedTasks() { return group_->getUnfinishedTasks(); }

    const std::shared_ptr<WdoPartUploadGroup>& parts() const { return group_; }

private:
    int64_t largePartThreshold_;
    std::shared_ptr<std::string> metricsLabel_;
    std::shared_ptr<WdoPartUploadGroup> group_;
};
