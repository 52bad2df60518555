#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyGetObjectMetaRequest;
class WdcKvyGetObjectMetaResponse;
class WdcStoreHandleCtx;

// One GetObjectMeta exchange (Kvy dialect whatever the options say). HTTP 404 ends as 3001
// "NoSuchKey. The specified key does not exist." plus the store's text; HTTP 400 keeps 6400
// with "Original ErrorCode is 400." in front of the text. Success counts its metrics.
class WdcKvyGetObjectMetaCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyGetObjectMetaCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyGetObjectMetaCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void setVersionId(StringPtr versionId);
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyGetObjectMetaResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyGetObjectMetaRequest> request;
    std::shared_ptr<WdcKvyGetObjectMetaResponse> response;
};
