#pragma once

#include <cstdint>
#include <memory>

class WdoStoreHandleCtx;
class WdoGetFinalizeReplyResult;

// A file opened for writing through a store. Failures go to the handle context. One
// thread at a time.
class WdoWriter {
public:
    using Ctx = std::shared_ptr<WdoStoreHandleCtx>;

    virtual void write(Ctx ctx, const char* data, int64_t length) = 0;
    virtual void seek(Ctx ctx, int64_t position) = 0;
    virtual void write(Ctx ctx, int64_t position, const char* data, int64_t length) = 0;
    virtual void directUpload(Ctx ctx, const char* data, int64_t length) = 0;
    virtual void flush(Ctx ctx) = 0;
    virtual void close(Ctx ctx, bool completeFile) = 0;
    virtual void cleanUp() = 0;
    virtual int64_t tell(Ctx ctx) = 0;
    virtual void getFinalizeReply(Ctx ctx, std::shared_ptr<WdoGetFinalizeReplyResult>& result) = 0;

protected:
    ~WdoWriter() = default;
};
