#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyAppendObjectRequest;
class WdcKvyAppendObjectResponse;
class WdcStoreHandleCtx;

// Appends data to a Kvy appendable object at a byte position, synchronously. After
// success: QoS delay, then size, ETag, the next append position and the CRC-64 of the
// object. An exception out of the send becomes a failed status. One thread; one execution.
class WdcKvyAppendObjectCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyAppendObjectCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyAppendObjectCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setBody(StringPtr body);
    void setBody(const char* data, size_t length);
    void setBodyView(std::string_view view);
    void setChecksum(StringPtr checksum);
    void setStorageClass(StringPtr storageClass);
    void setPosition(StringPtr position);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyAppendObjectResponse>& getResponse() const { return response; }
    // Whether an earlier send may have been stored, at any layer (wdcMayHaveStoredBefore): a
    // refusal may then answer what that send appended.
    bool mayHaveStoredBefore() const;

private:
    std::shared_ptr<WdcKvyAppendObjectRequest> request;
    std::shared_ptr<WdcKvyAppendObjectResponse> response;
};
