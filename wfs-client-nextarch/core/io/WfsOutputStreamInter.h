#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoOperationOptions;
class WfsFileStatus;
class WfsLocatedBlock;
class WfsStatus;
class WfsStoreHandleCtx;
class WfsStoreSystem;

// What writes one open file's data behind the output stream front: one kind for files whose
// data lives in blocks, one for delta files. The front creates or reopens the file at the
// namespace service, picks the kind from the file's delta generation, and then calls, on
// one thread at a time: open once; initAppend once when the file was reopened for append;
// any number of append, write, seek, tell, flush and sync; close.
//
// Every operation that takes a handle context reports its outcome as that context's status.
// The first failure of a data operation is kept and reported by every later data operation
// and by close; setError may be called from any thread.
class WfsOutputStreamInter {
public:
    using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

    // Releases the implementation's state. Does not close the file and does not end the
    // lease registration: that is close's work (an implementation dropped without close
    // must still leave no open upload behind).
    virtual ~WfsOutputStreamInter() = default;

    // Prepares the stream for a file the front has just created or reopened, and registers
    // the store with the lease renewer.
    virtual void open(Ctx ctx, std::shared_ptr<WfsStoreSystem> store, std::shared_ptr<std::string> path,
                      std::shared_ptr<WfsFileStatus> status, int32_t flag, int16_t permission, bool createParent,
                      int32_t replication, int64_t blockSize, std::shared_ptr<WdoOperationOptions> options) = 0;
    // After open, for a file reopened for append: positions the stream at the end of the
    // existing data. lastBlock may be empty (no block, or the last block is full).
    virtual void initAppend(Ctx ctx, std::shared_ptr<std::string> path, std::shared_ptr<WfsFileStatus> status,
                            std::shared_ptr<WfsLocatedBlock> lastBlock) = 0;
    // Writes at the current position and advances it.
    virtual void append(Ctx ctx, const char* data, int64_t length) = 0;
    // Writes at the given position.
    virtual void write(Ctx ctx, int64_t position, const char* data, int64_t length) = 0;
    // Makes the bytes written so far durable and visible to readers.
    virtual void flush(Ctx ctx) = 0;
    virtual void tell(Ctx ctx, int64_t& position) = 0;
    // The same as flush.
    virtual void sync(Ctx ctx) = 0;
    virtual void seek(Ctx ctx, int64_t position) = 0;
    // Finishes the file at the namespace service and ends the lease registration. A second
    // close does nothing.
    virtual void close(Ctx ctx) = 0;
    // For log lines; never holds user data.
    virtual std::string toString() = 0;
    // Records a failure that every later operation reports.
    virtual void setError(std::shared_ptr<WfsStatus> status) = 0;

    // What open was given.
    virtual std::shared_ptr<WfsStoreSystem> getFs() = 0;
    virtual std::shared_ptr<std::string> getPath() = 0;
    virtual int16_t getPermission() = 0;
    virtual int32_t getFlag() = 0;
    virtual bool getCreateParent() = 0;
    virtual int32_t getReplication() = 0;
    virtual int64_t getBlockSize() = 0;
};
