#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcHeadObjectInnerRequest;
class WdcHeadObjectInnerResponse;
class WdcStoreHandleCtx;

// One HeadObject exchange in the dialect of the options. A missing object (HTTP 404) ends
// as 3001 "NoSuchKey. The specified key does not exist." followed by the store's text
// (4134 when the store says InvalidTargetType). Success counts the head metrics.
class WdcHeadObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcHeadObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcHeadObjectInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void setVersionId(StringPtr versionId);
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcHeadObjectInnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcHeadObjectInnerRequest> request;
    std::shared_ptr<WdcHeadObjectInnerResponse> response;
};
