#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/Lazy.h"

class WcomPositionedReader;
class WcomRangeSource;
class WdoHandleCtx;
class WdoOperationOptions;
class WdoPreadRange;
class WfsCloudBackendService;
class WfsDeltaLocatedBlocks;
class WfsHttpOptions;
class WfsLocatedBlock;
class WfsSliceReader;
class WfsLocatedBlocksInfo;
class WfsReadSlice;
class WfsStoreConfig;
class WfsStoreContext;
class WfsStoreHandleCtx;
class WfsStoreSystem;
class WfsStatus;

// One file of the file-system store opened for reading. Every operation takes the
// request's handle context first and leaves its failure there as a WfsStatus. Positional
// reads may run beside the other calls of the stream: the stream's reader-writer lock is
// taken shared by them and exclusively by the sequential read.
//
// Reads go through positioned readers over the file's slices: they own the position, the
// bounds and the end of file (a read at the end asks the namespace once more before it
// answers -1). Sequential reads go through each slice's read-ahead; positional and vectored
// reads through a second positioned reader that reads the blocks directly unless the
// read-ahead profile says otherwise. Slices are resolved under the map lock, which is never
// held while a block is set up or read. A block whose set-up fails is tried again after a
// pause and a reload of the block map (which brings fresh block tokens), as often as
// "input.read.max.retry" allows; neither the stream lock nor the map lock is held during
// the pause, so close and the other readers of the stream go on meanwhile. Each block
// read carries its block's token on its own copy of the request options. The operations of a stream that is not open
// answer 30005 "WfsInputStream: stream is not opened.". The operations are virtual so that a stream of another kind can
// stand behind the reader.
// A sequential read, readFully or seek that fails for any reason but the end of the file
// leaves the stream failed: the cursor may stand anywhere inside the failed read, so every
// later call reports that failure until close. A call refused for its arguments (a negative
// size or position, a null buffer for a read of any bytes) reads nothing and changes nothing.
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
    // Vectored read of the caller's ranges; bytesRead is their total. A range ending past the
    // end of the file (after one refresh of the block map) fails the whole read with 1001
    // "Request length exceeds file length" before anything is read.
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
    // Callers hold mapLock_.
    void updateBlockInfos(const Ctx& ctx, int64_t start, int64_t length);
    // The same for the window at the cursor; marks the block map loaded whatever the outcome.
    void updateBlockInfos(const Ctx& ctx);
    // The visible length, from what is loaded (0 when nothing is): the greater of the
    // answer's file length and the end of a last block still being written. Callers hold
    // mapLock_, as for the two below: any reader may load the map again and free the old one.
    int64_t getFileLengthInternal(const Ctx& ctx) const;
    // The slice under pos from the read map, loading the window at pos when it is missing.
    std::shared_ptr<WfsReadSlice> fetchLocatedBlockAt(const Ctx& ctx, int64_t pos);
    // The slice under pos from the read map only.
    std::shared_ptr<WfsReadSlice> tryFindLocatedBlockAt(const Ctx& ctx, int64_t pos);

    // 30005 on ctx while the stream is not open, the stored failure while it holds one;
    // true when neither.
    bool checkStatus(const Ctx& ctx);
    // After a sequential read, readFully or seek whose arguments were accepted: a failure
    // other than the end of the file stays with the stream until close.
    void keepFailure(const Ctx& ctx);

    // The file as a range source, in file offsets: each range is cut at slice borders and
    // read through the slice's reader, in its sequential or its positional form.
    int64_t fillFileRange(const std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer,
                          bool positional);
    // The same through the slice readers' asynchronous fills, which read the blocks directly.
    fluxcoro::coro::Lazy<int64_t> asyncFillFileRange(std::shared_ptr<WdoHandleCtx> ctx, int64_t offset, int64_t length,
                                                     char* buffer);
    // One slice read of a positional read (whatever its outcome) or of a vectored read's
    // group (once it succeeded), in the stream's read counters.
    void countSliceRead(int64_t length) const;
    int64_t knownFileLength(const std::shared_ptr<WdoHandleCtx>& ctx);
    int64_t refreshFileLength(const std::shared_ptr<WdoHandleCtx>& ctx);
    // The slice under pos and a reader of it, loading the window at pos when it is missing;
    // null with the failure in ctx. `readerSlice` is the slice the reader was set up for, in
    // whose coordinates it reads: the map's slice itself, or a slice of an earlier map that
    // reads the same bytes at pos (see readerServes). Reads through it stop at the end of
    // both slices.
    std::shared_ptr<WfsSliceReader> sliceReaderAt(const Ctx& ctx, int64_t pos, std::shared_ptr<WfsReadSlice>& slice,
                                                  std::shared_ptr<WfsReadSlice>& readerSlice);
    // The reader of a slice of file `fileId`, its block set up; null with the failure of the
    // set-up in `status`. Called without mapLock_, so it is handed what it needs of the map.
    std::shared_ptr<WfsSliceReader> makeSliceReader(const std::shared_ptr<WfsReadSlice>& slice,
                                                    const std::shared_ptr<WfsLocatedBlock>& located, int64_t fileId,
                                                    std::shared_ptr<WfsStatus>& status);
    // A copy of the request options for one block's reads, with the block's token when it
    // has one; the stream's own options never hold a token.
    std::shared_ptr<WdoOperationOptions> getBlockRequestOptions(const std::shared_ptr<WfsLocatedBlock>& located) const;
    // The positioned reader of the stream's calls, or null (with 30005) when not open.
    std::shared_ptr<WcomPositionedReader> readerFor(const Ctx& ctx, bool positional);
    // The stream's handle context behind a store-layer one; null (with 1000 in ctx) for a
    // context the stream did not hand out.
    static Ctx streamCtx(const std::shared_ptr<WdoHandleCtx>& ctx);
    // After a call of the positioned reader: its store-layer refusals in the stream's words.
    void translateReaderFailure(const Ctx& ctx, int64_t position, int64_t length, bool seek);
    // A file with delta generations may get new generations from its writers at any time, so
    // its block map is only trusted for "randomwrite.sync.interval.millisecond" (0: not at
    // all; negative: for ever). Once that has passed, a read or a seek loads the block map
    // afresh from the window at `at` before it goes on, and the slice readers that the new
    // map sends elsewhere are dropped; a reader whose bytes the new map still reads from the
    // same source at the same place is kept, so that a reload costs one request and no
    // reader set-up. Files read through imported objects or migrated pieces are exempt. A
    // failed load leaves the old map and readers in place, with the failure in ctx. The log
    // line names `at` unless the read is vectored.
    void forceRefreshIfDue(const Ctx& ctx, int64_t at, bool vectored);
    // Callers hold mapLock_.
    bool forcedRefreshDue() const;

    class FileSource;
    struct SliceStep;
    // A slice reader and what it was set up for: the slice of the map of that time and, for
    // a block slice, the block's generation and size then (a rewritten block keeps its id).
    // [trustedStart, trustedEnd) is the part of the slice that map was exact about: a map
    // of a delta file loaded from one position does not see the generations before it.
    struct CachedReader {
        std::shared_ptr<WfsReadSlice> slice;
        std::shared_ptr<WfsSliceReader> reader;
        int64_t fileId = 0;
        int64_t generationStamp = 0;
        int64_t blockBytes = 0;
        int64_t trustedStart = 0;
        int64_t trustedEnd = 0;
    };
    // Whether `held` reads at `pos` the bytes that the current map's `slice` (the slice under
    // pos) names: pos lies in the held slice, which reads the same source (the same block at
    // the same generation and size, or the same delta object, piece or hole) at the same
    // offset. The slices themselves may differ, since a map loaded from another position
    // cuts a block at other places. Callers hold mapLock_.
    bool readerServes(const CachedReader& held, const WfsReadSlice& slice, int64_t pos) const;
    // Drops the cached readers that the current map, where it is exact, reads from other
    // data in any part of their trusted range. Callers hold mapLock_.
    void dropChangedReaders();
    // How many slice readers a stream keeps; the one furthest from the slice just added goes.
    static constexpr size_t kMaxCachedReaders = 16;

    std::shared_ptr<WcomPositionedReader> reader_;
    std::shared_ptr<WcomPositionedReader> positionalReader_;
    std::mutex mapLock_;
    std::map<int64_t, CachedReader> blockReaders_;
    std::chrono::milliseconds retryPause_{1000};
    bool notOpen_ = true;
    // The failure of a sequential read, readFully or seek; every later call reports it.
    std::shared_ptr<WfsStatus> streamStatus_;
    bool verifyChecksum_ = true;
    int32_t blockInfoRetry_ = 3;
    int64_t cursor_ = 0;
    // Where the last block ends while the namespace says it is being written; 0 otherwise.
    int64_t lastBlockEnd_ = 0;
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
