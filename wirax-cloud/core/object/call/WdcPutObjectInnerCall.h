#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcPutObjectInnerRequest;
class WdcPutObjectInnerResponse;
class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// Writes one whole object in one PUT, either dialect; the body is a string, a view of the
// caller's memory (not copied; it must stay unchanged until the exchange ends) or a range
// of a local file. The exchange is awaited inside a coroutine (lazyExecute); execute waits
// for it. A store's 404 becomes 3001 (file not found); an exception out of the send
// becomes a failed status. After success: QoS delay, ETag, version id, CRC-64, metrics.
// The coroutine may resume on another thread; the call and ctx must outlive the task.
//
// A put that forbids overwriting and fails where the answer cannot tell whether it stored its body
// (refused after a send that may have been stored, or no clear refusal) reads the key: an object
// shown to be this body (wdcCompareObjects) is this put's, and the put succeeds with that object's
// ETag, version id and CRC-64; one shown to be another, or no object, leaves the failure as it
// came; a key that cannot be read or shown either way leaves a refusal after a send that may have
// been stored as an unknown outcome (wdcLeaveUnsettled).
class WdcPutObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcPutObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcPutObjectInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setBody(StringPtr body);
    void setBody(const char* data, size_t length);
    void setBodyView(std::string_view view);
    void setBodyWithLocalFile(StringPtr path, int64_t length, size_t offset);
    void setChecksum(StringPtr checksum);
    void setStorageClass(StringPtr storageClass);
    // Passed on only when present.
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo);
    void setForbidOverwrite(bool forbidOverwrite);

    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcPutObjectInnerResponse>& getResponse() const { return response; }
    // Whether an earlier send may have been stored, at any layer (wdcMayHaveStoredBefore).
    bool mayHaveStoredBefore() const;

private:
    // After a failed forbid-overwrite put: reads the key and settles the status in ctx.
    fluxcoro::coro::Lazy<void> settleFromKey(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& what);

    std::shared_ptr<WdcPutObjectInnerRequest> request;
    std::shared_ptr<WdcPutObjectInnerResponse> response;
};
