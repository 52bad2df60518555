#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcKvyPutSymlinkRequest;
class WdcKvyPutSymlinkResponse;
class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// Writes a symbolic-link object (Kvy only). A 409 answer is rewritten after the failure
// line: "Original ErrorCode is 409. " + the message, with code 4111 (file exists) when the
// store says FileAlreadyExists. One thread; one execution.
class WdcKvyPutSymlinkCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcKvyPutSymlinkCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcKvyPutSymlinkCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setTarget(StringPtr target);
    void setStorageClass(StringPtr storageClass);
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo);
    void setForbidOverwrite(bool forbidOverwrite);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcKvyPutSymlinkResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcKvyPutSymlinkRequest> request;
    std::shared_ptr<WdcKvyPutSymlinkResponse> response;
};
