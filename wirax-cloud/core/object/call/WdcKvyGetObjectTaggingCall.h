#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyGetObjectTaggingRequest;
class WdcKvyGetObjectTaggingResponse;
class WdcStoreHandleCtx;

// One GetObjectTagging exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyGetObjectTaggingCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyGetObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyGetObjectTaggingCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyGetObjectTaggingResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyGetObjectTaggingRequest> request;
    std::shared_ptr<WdcKvyGetObjectTaggingResponse> response;
};
