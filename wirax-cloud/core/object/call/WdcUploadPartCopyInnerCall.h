#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcUploadPartCopyInnerRequest;
class WdcUploadPartCopyInnerResponse;
class WdcStoreHandleCtx;

// One UploadPartCopy: a byte range of a source object (of one version, when given) becomes
// one part of a multipart upload. A CopyPartResult that does not parse fails the call.
class WdcUploadPartCopyInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcUploadPartCopyInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcUploadPartCopyInnerCall() override;

    void setSrcBucket(StringPtr v);
    void setSrcObject(StringPtr v);
    void setDstBucket(StringPtr v);
    void setDstObject(StringPtr v);
    void setUploadId(StringPtr v);
    void setPartNum(int v);
    void setVersionId(StringPtr v);
    void setRange(int64_t start, int64_t end);
    void setMatch(StringPtr v);
    void setNoneMatch(StringPtr v);
    void setUnmodifiedSince(StringPtr v);
    void setModifiedSince(StringPtr v);
    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);
    std::shared_ptr<WdcUploadPartCopyInnerResponse> getResponse() const { return response; }

private:
    std::shared_ptr<WdcUploadPartCopyInnerRequest> request;
    std::shared_ptr<WdcUploadPartCopyInnerResponse> response;
};
