#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcListObjectsV2InnerRequest;
class WdcListObjectsV2InnerResponse;
class WdcStoreHandleCtx;

// One ListObjectsV2 page. A body that does not parse, or a truncated page without a next
// continuation token, fails the call (the response says why) instead of ending or
// restarting the listing.
class WdcListObjectsV2InnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListObjectsV2InnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListObjectsV2InnerCall() override;

    void setBucket(StringPtr bucket);
    void setPrefix(StringPtr prefix);
    void setDelimiter(StringPtr delimiter);
    void setStartAfter(StringPtr startAfter);
    void setContinuationToken(StringPtr token);
    void setMaxKeys(int32_t maxKeys);
    void setFetchOwner(bool fetchOwner);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr type);
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcListObjectsV2InnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcListObjectsV2InnerRequest> request;
    std::shared_ptr<WdcListObjectsV2InnerResponse> response;
};
