#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcListObjectVersionsInnerRequest;
class WdcListObjectVersionsInnerResponse;
class WdcStoreHandleCtx;

// One ListObjectVersions page ("versions" is added just before the send). A body that does
// not parse, or a truncated page without a next key marker, fails the call.
class WdcListObjectVersionsInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListObjectVersionsInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListObjectVersionsInnerCall() override;

    void setBucket(StringPtr bucket);
    void setPrefix(StringPtr prefix);
    void setDelimiter(StringPtr delimiter);
    void setKeyMarker(StringPtr marker);
    void setVersionIdMarker(StringPtr marker);
    void setMaxKeys(int32_t maxKeys);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr type);
    // The exchange, awaited in a coroutine; execute waits for it on the calling thread.
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    fluxcoro::coro::Lazy<void> lazyExecute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcListObjectVersionsInnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcListObjectVersionsInnerRequest> request;
    std::shared_ptr<WdcListObjectVersionsInnerResponse> response;
};
