#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

class WdoOperationOptions;
class WdoPreadRange;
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

protected:
    // 30005 on ctx while the stream is not open; true when it is.
    bool checkStatus(const Ctx& ctx);

    bool notOpen_ = true;
    std::shared_ptr<std::string> path_;
    std::shared_ptr<std::string> uuid_;
    std::shared_mutex lock_;
};
