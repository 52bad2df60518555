#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyDeleteObjectTaggingRequest;
class WdcKvyDeleteObjectTaggingResponse;
class WdcStoreHandleCtx;

// One DeleteObjectTagging exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyDeleteObjectTaggingCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyDeleteObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyDeleteObjectTaggingCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyDeleteObjectTaggingResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyDeleteObjectTaggingRequest> request;
    std::shared_ptr<WdcKvyDeleteObjectTaggingResponse> response;
};
