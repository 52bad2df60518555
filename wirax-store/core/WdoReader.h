#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class WdoStoreHandleCtx;
class WdoPreadRange;

// A file opened for reading through a store. Failures go to the handle context; a read at
// or beyond the end gives -1 bytes and no error. One thread at a time.
class WdoReader {
public:
    using Ctx = std::shared_ptr<WdoStoreHandleCtx>;

    virtual void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) = 0;
    virtual void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) = 0;
    virtual void readFully(Ctx ctx, int64_t length, char* buffer) = 0;
    virtual void read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) = 0;
    virtual void seek(Ctx ctx, int64_t position) = 0;
    virtual void close(Ctx ctx) = 0;
    virtual int64_t getFileLength(Ctx ctx) = 0;
    virtual int64_t tell(Ctx ctx) = 0;

protected:
    ~WdoReader() = default;
};
