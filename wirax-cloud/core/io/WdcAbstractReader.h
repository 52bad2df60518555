#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoStoreHandleCtx;
class WdoPreadRange;

// An object reading stream. read, pread and preadv fill exactly what was asked or report an
// error on the handle context. One thread at a time.
class WdcAbstractReader {
public:
    using Ctx = std::shared_ptr<WdoStoreHandleCtx>;

    virtual ~WdcAbstractReader() = default;
    virtual void init(Ctx ctx, std::shared_ptr<std::string> path, int64_t fileLength, bool columnar) = 0;
    virtual void read(Ctx ctx, int64_t offset, int64_t length, char* buffer) = 0;
    virtual void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) = 0;
    virtual void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges) = 0;
    virtual void close(Ctx ctx) = 0;
    // The current file length; a stream of a growing object may refresh it first when the
    // requested range ends beyond what it knows.
    virtual int64_t updateFileSizeIfNeed(Ctx ctx, int64_t offset, int64_t length) = 0;
};
