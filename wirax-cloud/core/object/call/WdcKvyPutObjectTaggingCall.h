#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdcKvyPutObjectTaggingRequest;
class WdcKvyPutObjectTaggingResponse;
class WdcStoreHandleCtx;

// One PutObjectTagging exchange (Kvy dialect whatever the options say); the store's status
// reaches the handle context unchanged.
class WdcKvyPutObjectTaggingCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyPutObjectTaggingCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyPutObjectTaggingCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr object);
    void setTagPair(const std::shared_ptr<WdoStringPairMap>& tags);
    // Every pair as the store answered it, empty values too (see the request).
    void setStoredTagPair(const std::shared_ptr<WdoStringPairMap>& tags);
    // Every pair with its texts as the store keeps them, sent as they are (see the request).
    void setTagPairAsStored(const std::shared_ptr<WdoStringPairMap>& tags);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcKvyPutObjectTaggingResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyPutObjectTaggingRequest> request;
    std::shared_ptr<WdcKvyPutObjectTaggingResponse> response;
};
