#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wfs-client-nextarch/core/io/WfsOutputStreamInter.h"

class WfsBlockWriter;
class WfsCloudBackendService;
class WfsDeltaBlockWriter;
class WfsDeltaBlockInfo;
class WfsHttpOptions;
class WfsStoreConfig;
class WfsStoreContext;

// Writes a delta file: bytes at any offset, cut into delta blocks of contiguous bytes, each
// one object (WfsDeltaBlockWriter) with a record of its file offset and length. A flush or
// sync finishes the open block and registers every block written since the last
// registration with the namespace service (deltaAddBlock); close registers the rest and
// completes the file (deltaCompleteFile). Until the first successful registration a block
// may grow to 16 GiB; after it, blocks are cut at the file's block size. Seeking elsewhere
// ends the open block, so the next write starts a new block at the new offset.
//
// The file status comes from the namespace service and is checked at open: a delta
// generation and a block size above 0, and a backend location that can be part of an
// object key. The first failure of a data operation is sticky: later operations and close
// report it, and close then neither registers nor completes anything; a close that failed
// ends the stream, and every later call, a second close included, reports that failure
// again. A stream that fails or is dropped without close gives up its open block's upload
// (nothing stays half uploaded, no part file stays behind), removes the block objects it
// wrote and never registered (best effort, logged when that fails; kept when a registration
// call failed without saying whether the service took them) and ends its lease
// registration. Only lengths and offsets are logged, never the bytes.
class WfsDeltaFileOutputStreamImpl : public WfsOutputStreamInter {
public:
    static constexpr int64_t kFirstBlockLimit = 17179869184;
    static constexpr const char* kNotOpened = "CloudFileOutputStreamImpl: stream is not opened.";

    WfsDeltaFileOutputStreamImpl();
    // Ends the lease registration and gives up the open block of a stream never closed.
    ~WfsDeltaFileOutputStreamImpl() override;

    void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
              std::shared_ptr<WfsFileStatus> status, int32_t flag, int16_t permission, bool createParent,
              int32_t replication, int64_t blockSize, std::shared_ptr<WdoOperationOptions> options) override;
    void initAppend(Ctx ctx, std::shared_ptr<std::string> path, std::shared_ptr<WfsFileStatus> status,
                    std::shared_ptr<WfsLocatedBlock> lastBlock) override;
    void append(Ctx ctx, const char* data, int64_t length) override;
    void write(Ctx ctx, int64_t position, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void tell(Ctx ctx, int64_t& position) override;
    void sync(Ctx ctx) override;
    void seek(Ctx ctx, int64_t position) override;
    void close(Ctx ctx) override;
    std::string toString() override;
    void setError(std::shared_ptr<WfsStatus> status) override;

    std::shared_ptr<WfsStoreSystem> getFs() override { return store_; }
    std::shared_ptr<std::string> getPath() override { return path_; }
    int16_t getPermission() override { return permission_; }
    int32_t getFlag() override { return flag_; }
    bool getCreateParent() override { return createParent_; }
    int32_t getReplication() override { return replication_; }
    int64_t getBlockSize() override { return blockSize_; }

    // What a test looks at: the delta blocks not yet registered, the current block limit.
    const std::vector<std::shared_ptr<WfsDeltaBlockInfo>>& pendingBlocks() const { return *pending_; }
    int64_t getDeltaBlockLimit() const { return deltaBlockLimit_; }

private:
    using BlockList = std::vector<std::shared_ptr<WfsDeltaBlockInfo>>;

    void openInternal(const Ctx& ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                      int32_t flag, int16_t permission, bool createParent, int32_t replication, int64_t blockSize,
                      const std::shared_ptr<WdoOperationOptions>& options);
    // True when ctx holds no error after the check; the reason is on ctx otherwise.
    bool checkStatus(const Ctx& ctx);
    // False, with 30004 on ctx, when length bytes from the position would pass the largest offset.
    bool fitsAfterPosition(const Ctx& ctx, int64_t length) const;
    void writeBytes(Ctx& ctx, const char* data, int64_t length);
    void writeInternal(Ctx& ctx, const char* data, int64_t n);
    void createBlockWriter(Ctx& ctx);
    void closePipeline(Ctx& ctx);
    void flushInternal(Ctx& ctx, bool sync);
    void completeFile(Ctx& ctx);
    void closeInternal(Ctx& ctx);
    void reset();
    // Makes a failure sticky and removes what the stream can no longer register.
    void recordFailure(const Ctx& ctx);
    // Gives up the open block and removes the objects of the blocks not registered, unless
    // a registration call with an unknown outcome may have registered them.
    void discardUnregistered();

    bool closed_ = true;
    std::shared_ptr<WfsStatus> status_;
    int32_t replication_ = 0;
    int64_t blockSize_ = 0;
    int64_t bytesInBlock_ = 0;
    int64_t position_ = 0;
    int64_t deltaGeneration_ = 0;
    int32_t flag_ = 0;
    int16_t permission_ = 0;
    bool createParent_ = false;
    std::mutex mutex_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsStoreContext> context_;
    std::shared_ptr<std::string> path_;
    std::shared_ptr<WfsFileStatus> fileStatus_;
    std::shared_ptr<WfsBlockWriter> writer_;
    int64_t deltaBlockLimit_ = kFirstBlockLimit;
    std::shared_ptr<BlockList> pending_;
    int32_t blockCount_ = 0;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<std::string> storageClass_;
    // The store this stream registered with the lease renewer and has not unregistered yet.
    std::shared_ptr<WfsStoreSystem> leaseHolder_;
    // The writers of the blocks in pending_, whose objects are in the store but not yet
    // registered with the namespace service.
    std::vector<std::shared_ptr<WfsDeltaBlockWriter>> unregistered_;
    // A registration call failed without a refusal: the service may hold those blocks.
    bool registrationUnknown_ = false;
    // The failure of the close that ended the stream, reported by every later call.
    std::shared_ptr<WfsStatus> closeFailure_;
};

// A new, unopened delta file stream, for the output stream front.
std::shared_ptr<WfsOutputStreamInter> newWfsDeltaFileOutputStream();
