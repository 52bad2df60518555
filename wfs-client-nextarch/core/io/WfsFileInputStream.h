#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class WdoOperationOptions;
class WdoPreadRange;
class WfsCloudBackendService;
class WfsDeltaLocatedBlocks;
class WfsHttpOptions;
class WfsLocatedBlocksInfo;
class WfsReadSlice;
class WfsStoreConfig;
class WfsStoreContext;
class WfsStoreHandleCtx;
class WfsStoreSystem;

// One file of the file-system store opened for reading. Every operation takes the
// request's handle context first and leaves its failure there as a WfsStatus. Positional
// reads may run beside the other calls of the stream: the stream's reader-writer lock is
// taken shared by them and exclusively by the sequential read.
//
// This form checks its arguments and keeps the open state; block reading is not part of
// the client yet, so open refuses every valid path with 30003 and the operations of a
// stream that is not open answer 30005 "WfsInputStream: stream is not opened.". The
// operations are virtual so that a stream of another kind can stand behind the reader.
class WfsFileInputStream {
public:
    using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

    WfsFileInputStream() = default;
    virtual ~WfsFileInputStream() = default;

    // An empty path gives 30004 "path is invalid.".
    virtual void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                      bool verifyChecksum, std::shared_ptr<WdoOperationOptions> options,
                      std::shared_ptr<std::string> uuid);
    // Positional read: the stream position does not move.
    virtual void read(Ctx ctx, int64_t position, char* buffer, int64_t length, int64_t& bytesRead);
    // Vectored read of the caller's ranges; bytesRead is their total.
    virtual void read(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead);
    virtual void readFully(Ctx ctx, char* buffer, int64_t length);
    // Sequential read; -1 bytes at the end of the file.
    virtual void read(Ctx ctx, char* buffer, int64_t length, int64_t& bytesRead);
    virtual void seek(Ctx ctx, int64_t position);
    virtual void close(Ctx ctx);
    virtual int64_t getFileLength(Ctx ctx);
    virtual void tell(Ctx ctx, int64_t& position);
    // "WfsInputStream for path <path>", or "WfsInputStream (not opened)" without a path.
    std::string toString() const;

    // True when reading should use the columnar read-ahead profile: the open's read policy
    // names a columnar or random access pattern and the profile is allowed.
    static bool checkIsColumar(const std::shared_ptr<WfsStoreConfig>& config,
                               const std::shared_ptr<WdoOperationOptions>& options);

protected:
    // Takes the store's context, backend, request options and settings, and loads the block
    // map of the first window unless the open is lazy. 30005 without a backend service;
    // 30004 when the window (prefetchsize x default.blocksize) does not fit 64 bits.
    void openInternal(Ctx ctx, const std::shared_ptr<WfsStoreSystem>& store, std::shared_ptr<std::string> path,
                      bool verifyChecksum, const std::shared_ptr<WdoOperationOptions>& options,
                      std::shared_ptr<std::string> uuid);
    // One block-location request for [start, start + length), merged into the block map,
    // and a new read map of that range cut at the file length (empty from a start past it).
    // Callers hold the lock exclusively.
    void updateBlockInfos(const Ctx& ctx, int64_t start, int64_t length);
    // The same for the window at the cursor; marks the block map loaded whatever the outcome.
    void updateBlockInfos(const Ctx& ctx);
    // File length with the unfinished last block, from what is loaded; 0 when nothing is.
    int64_t getFileLengthInternal(const Ctx& ctx) const;
    // The slice under pos from the read map, loading the window at pos when it is missing.
    std::shared_ptr<WfsReadSlice> fetchLocatedBlockAt(const Ctx& ctx, int64_t pos);
    // The slice under pos from the read map only.
    std::shared_ptr<WfsReadSlice> tryFindLocatedBlockAt(const Ctx& ctx, int64_t pos);

    // 30005 on ctx while the stream is not open; true when it is.
    bool checkStatus(const Ctx& ctx);

    bool notOpen_ = true;
    bool verifyChecksum_ = true;
    int32_t blockInfoRetry_ = 3;
    int64_t cursor_ = 0;
    int64_t lastBlockBeingWrittenLength_ = 0;
    int64_t window_ = 0;
    std::shared_ptr<WfsCloudBackendService> backend_;
    std::shared_ptr<WfsLocatedBlocksInfo> locatedBlocksInfo_;
    std::shared_ptr<WfsStoreConfig> config_;
    std::shared_ptr<std::string> path_;
    std::shared_ptr<WfsDeltaLocatedBlocks> readMap_;
    int64_t fileId_ = 0;
    int64_t lastBlockInfoUpdateMs_ = 0;
    int64_t refreshIntervalMs_ = 0;
    bool hasDelta_ = false;
    std::atomic<bool> blockMapLoaded_{false};
    std::shared_mutex lock_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsStoreContext> storeContext_;
    std::shared_ptr<WfsHttpOptions> requestOptions_;
    bool hasMigrate_ = false;
    std::shared_ptr<std::string> uuid_;
    bool columnar_ = false;
};
