#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyGetBucketInfoRequest;
class WdcKvyGetBucketInfoResponse;
class WdcStoreHandleCtx;

// One GetBucketInfo exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyGetBucketInfoCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyGetBucketInfoCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyGetBucketInfoCall() override;

    void setBucket(StringPtr bucket);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyGetBucketInfoResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyGetBucketInfoRequest> request;
    std::shared_ptr<WdcKvyGetBucketInfoResponse> response;
};
