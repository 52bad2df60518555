#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcAbortMultipartUploadInnerRequest;
class WdcAbortMultipartUploadInnerResponse;
class WdcStoreHandleCtx;

// Drops a multipart upload and its parts, either dialect; only the status is read. One
// thread; one execution.
class WdcAbortMultipartUploadInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcAbortMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcAbortMultipartUploadInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setUploadId(StringPtr uploadId);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcAbortMultipartUploadInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcAbortMultipartUploadInnerRequest> request;
    std::shared_ptr<WdcAbortMultipartUploadInnerResponse> response;
};
