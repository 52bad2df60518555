#pragma once

#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcInitiateMultipartUploadInnerRequest;
class WdcInitiateMultipartUploadInnerResponse;
class WdcStoreHandleCtx;
class WdoFileMetaInfo;

// Starts a multipart upload, either dialect, and reads its upload id. Empty checksum,
// storage class and encoding type, and an absent meta info, are not passed on. An answer
// that is not XML fails (3005). One thread; one execution.
class WdcInitiateMultipartUploadInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcInitiateMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcInitiateMultipartUploadInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setChecksum(StringPtr checksum);
    void setStorageClass(StringPtr storageClass);
    void setEncodingType(StringPtr encodingType);
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> metaInfo);
    void setForbidOverwrite(bool forbidOverwrite);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcInitiateMultipartUploadInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcInitiateMultipartUploadInnerRequest> request;
    std::shared_ptr<WdcInitiateMultipartUploadInnerResponse> response;
};
