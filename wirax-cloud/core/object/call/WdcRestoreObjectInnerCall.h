#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcRestoreObjectInnerRequest;
class WdcRestoreObjectInnerResponse;
class WdcStoreHandleCtx;

// One RestoreObject: an archived object becomes readable for a number of days (the Kvy
// dialect also sends the retrieval tier). A refusal, a restore already in progress
// included, reaches the handle context as the store's status.
class WdcRestoreObjectInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcRestoreObjectInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcRestoreObjectInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void setDays(int days);
    void setTier(StringPtr tier);
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcRestoreObjectInnerResponse> getResponse() const { return response; }

private:
    struct Words;

    std::shared_ptr<WdcRestoreObjectInnerRequest> request;
    std::shared_ptr<WdcRestoreObjectInnerResponse> response;
};
