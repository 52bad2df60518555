#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class WdoOperationOptions;
class WfsOutputStreamInter;
class WfsStoreHandleCtx;
class WfsStoreSystem;

// One file of the file-system store opened for writing (created, or reopened for append).
// Every operation takes the request's handle context first and leaves its failure there as
// a WfsStatus; one mutex serialises the operations of a stream, held for the whole of each
// operation.
//
// open checks its arguments, creates the file (createFile) or reopens it for append
// (appendFile), and then hands the file to the implementation its delta generation calls
// for: the block writer of ordinary files for generation 0, the delta writer for generations
// above 0 (made by the factory registered with setDeltaImplFactory). Later operations are
// forwarded to that implementation after the front's own argument and state checks. With
// "flush.interval.millisecond" at 0 or more, a successful append or write is followed by a
// flush once that much time has passed since the last one.
//
// The operations are virtual so that a stream of another kind can stand behind the writer.
class WfsFileOutputStream {
public:
    using Ctx = std::shared_ptr<WfsStoreHandleCtx>;
    // Makes the implementation of a delta file; null when it cannot be made.
    using DeltaImplFactory = std::shared_ptr<WfsOutputStreamInter> (*)();

    // The flag bits: CREATE, OVERWRITE, APPEND, SYNC_BLOCK and RANDOM_WRITE, and the bit
    // the front adds to appendFile's flag when appends may continue the last block.
    static constexpr int32_t kCreate = 0x1;
    static constexpr int32_t kOverwrite = 0x2;
    static constexpr int32_t kAppend = 0x4;
    static constexpr int32_t kSyncBlock = 0x8;
    static constexpr int32_t kAppendToLastBlock = 0x4000;
    static constexpr int32_t kRandomWrite = 0x8000;

    WfsFileOutputStream();
    // Dropping an open stream drops its implementation, which gives up its open upload and
    // its lease registration; the file is not completed.
    virtual ~WfsFileOutputStream();

    // Refuses an empty path, a negative replication or block size (30004 "Invalid
    // parameter."), a missing or unconnected store (30005 "TqrFileSystem: not connected."),
    // any flag but 1-5, 9-13 and 0x8000-0x8003 after the store's "delta.enable" added
    // RANDOM_WRITE (30004 "Invalid flag." and the value), and a file whose delta generation
    // is negative (30004 "Invalid generation " and the value). uuid is kept with the stream.
    virtual void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path, int32_t flag,
                      int16_t permission, bool createParent, int32_t replication, int64_t blockSize,
                      std::shared_ptr<WdoOperationOptions> options, std::shared_ptr<std::string> uuid);
    // The same with CREATE, plus OVERWRITE when overwrite is set.
    void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path, bool overwrite,
              int16_t permission, bool createParent, int32_t replication, int64_t blockSize,
              std::shared_ptr<WdoOperationOptions> options, std::shared_ptr<std::string> uuid);
    // Writes at the end of the stream.
    virtual void append(Ctx ctx, const char* data, int64_t length);
    // Positional write and seek need RANDOM_WRITE in the open flag.
    virtual void write(Ctx ctx, int64_t position, const char* data, int64_t length);
    virtual void seek(Ctx ctx, int64_t position);
    virtual void flush(Ctx ctx);
    virtual void sync(Ctx ctx);
    virtual void tell(Ctx ctx, int64_t& position);
    // A second close does nothing.
    virtual void close(Ctx ctx);

    static bool isAcceptedFlag(int32_t flag);

    // The factory of delta-file implementations; until one is set, a delta file's open is
    // refused with 30003.
    static void setDeltaImplFactory(DeltaImplFactory factory);
    static DeltaImplFactory getDeltaImplFactory();

    // The implementation behind the stream; null until open has created or reopened the file.
    std::shared_ptr<WfsOutputStreamInter> getImplementation();

    struct Impl;

protected:
    std::shared_ptr<Impl> impl_;
    std::mutex mutex_;
};
