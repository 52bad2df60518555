#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoStoreHandleCtx;
class WdoGetFinalizeReplyResult;

// An object writing stream. A flush the stream cannot do reports 4001. One thread at a time.
class WdcAbstractWriter {
public:
    using Ctx = std::shared_ptr<WdoStoreHandleCtx>;
    using StringPtr = std::shared_ptr<std::string>;

    // What a writer that failed answers every later call: the failure stays, so that no object
    // is left with a gap behind a success.
    static constexpr int32_t kAlreadyFailedCode = 4115;
    static constexpr const char* kAlreadyFailedMessage = "Writer has already failed";

    virtual ~WdcAbstractWriter() = default;
    virtual void init(Ctx ctx, StringPtr path, StringPtr storageClass, StringPtr checksum, bool createParent,
                      StringPtr uuid) = 0;
    virtual void write(Ctx ctx, const char* data, int64_t length) = 0;
    virtual void flush(Ctx ctx) = 0;
    virtual void directUpload(Ctx ctx, const char* data, int64_t length) = 0;
    virtual void close(Ctx ctx, bool completeFile) = 0;
    virtual void cleanUp() = 0;
    virtual std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() = 0;
};
