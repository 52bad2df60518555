#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyPrefixLinkRequest;
class WdcKvyPrefixLinkResponse;
class WdcStoreHandleCtx;

// Links a destination key to a source key of the same bucket (Kvy only); only the status
// is read. One thread; one execution.
class WdcKvyPrefixLinkCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyPrefixLinkCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyPrefixLinkCall() override;

    void setSrcBucket(StringPtr bucket);
    void setDstBucket(StringPtr bucket);
    void setSrcObject(StringPtr key);
    void setDstObject(StringPtr key);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyPrefixLinkResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyPrefixLinkRequest> request;
    std::shared_ptr<WdcKvyPrefixLinkResponse> response;
};
