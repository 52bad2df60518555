#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/io/WdoPartUploadGroup.h"

class WdoIOBuffer;
class WfsCloudBackendService;
class WfsHttpOptions;
class WfsStoreConfig;
class WfsStoreHandleCtx;

// One part as the block object uploader hands it over: a local part file, or an in-memory
// array block behind a ".dummyfile" name.
struct WfsUploadDataBlock {
    enum Type : int32_t { WFS_DATA_BLOCK_TYPE = 0, WFS_ARRAY_BLOCK_TYPE = 1 };

    Type type = WFS_DATA_BLOCK_TYPE;
    std::shared_ptr<std::string> localPartFile;
    std::shared_ptr<WdoIOBuffer> buffer;  // array blocks only
    int64_t length = 0;                   // bytes of an array block; 0 for a file
};

// One UploadPart of a block object: `_length` bytes of the data block from `_localFileOffset`.
class WfsBlockUploadTask : public WdoPartUploadTask {
public:
    WfsBlockUploadTask(std::shared_ptr<WfsUploadDataBlock> dataBlock, int64_t localFileOffset, bool deleteLocalFile,
                       int32_t partNumber, int64_t length, std::shared_ptr<std::string> uploadId,
                       std::weak_ptr<WdoPartUploadGroup> group);

    const std::shared_ptr<WfsUploadDataBlock>& getDataBlock() const { return dataBlock_; }
    const std::shared_ptr<std::string>& getLocalPartFile() const { return localPartFile_; }
    int64_t getLocalFileOffset() const { return localFileOffset_; }
    bool getDeleteLocalFile() const { return deleteLocalFile_; }

private:
    std::shared_ptr<WfsUploadDataBlock> dataBlock_;
    std::shared_ptr<std::string> localPartFile_;
    int64_t localFileOffset_;
    bool deleteLocalFile_;
};

// The part uploads of one block object writer, sent through the object-store adapter of the
// backend service. Only the writer's thread calls it; see WdoPartUploadGroup.
class WfsBlockUploadTaskGroup {
public:
    WfsBlockUploadTaskGroup(std::shared_ptr<WfsStoreConfig> config, std::shared_ptr<WfsCloudBackendService> service,
                            std::shared_ptr<std::string> path, int32_t maxPendingTasks,
                            std::shared_ptr<WfsHttpOptions> options);

    void submitTask(const std::shared_ptr<WfsUploadDataBlock>& dataBlock, int32_t partNumber, int64_t length,
                    const std::shared_ptr<std::string>& uploadId);
    void submitTask(const std::shared_ptr<WfsUploadDataBlock>& dataBlock, int64_t localFileOffset, bool deleteLocalFile,
                    int32_t partNumber, int64_t length, const std::shared_ptr<std::string>& uploadId);
    int32_t getUnfinishedTasks() { return group_->getUnfinishedTasks(); }
    // The first failed or timed-out task as 30005 with its message in ctx.
    void waitForTasksComplete(const std::shared_ptr<WfsStoreHandleCtx>& ctx);

    const std::shared_ptr<WdoPartUploadGroup>& parts() const { return group_; }

private:
    std::shared_ptr<WdoPartUploadGroup> group_;
};
