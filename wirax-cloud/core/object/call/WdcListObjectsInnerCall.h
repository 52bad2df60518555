#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcListObjectsInnerRequest;
class WdcListObjectsInnerResponse;
class WdcStoreHandleCtx;

// One ListObjects (version 1) page, or with setVersions one versions page read by the same
// record. A truncated page always names the way on: without NextMarker the call takes the
// greater of the last key and the last common prefix, and a truncated page that gives no
// way on (or a body that does not parse) fails the call instead of ending the listing.
class WdcListObjectsInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListObjectsInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListObjectsInnerCall() override;

    void setBucket(StringPtr bucket);
    void setPrefix(StringPtr prefix);
    void setDelimter(StringPtr delimiter);
    void setMarker(StringPtr marker);
    void setMaxKeys(int32_t maxKeys);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr type);
    void setVersions();
    // A new, empty record in place of the response.
    void resetResponse();
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcListObjectsInnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcListObjectsInnerRequest> request;
    std::shared_ptr<WdcListObjectsInnerResponse> response;
    bool versions = false;
};
