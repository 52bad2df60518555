#pragma once

#include <memory>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyGetSymlinkRequest;
class WdcKvyGetSymlinkResponse;
class WdcStoreHandleCtx;

// Reads a symbolic-link object (Kvy only): target, ETag, version id and modification
// time. After the failure line a 404 becomes 3001 with "NoSuchKey. The specified key does
// not exist." before the message, and a 400 (not a link) keeps its code with "Original
// ErrorCode is 400, Not Symlink." before it. One thread; one execution.
class WdcKvyGetSymlinkCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyGetSymlinkCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyGetSymlinkCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setVersionId(StringPtr versionId);

    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyGetSymlinkResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyGetSymlinkRequest> request;
    std::shared_ptr<WdcKvyGetSymlinkResponse> response;
};
