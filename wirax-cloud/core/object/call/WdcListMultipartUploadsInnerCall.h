#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcListMultipartUploadsInnerRequest;
class WdcListMultipartUploadsInnerResponse;
class WdcStoreHandleCtx;

// Lists one page of the pending multipart uploads of a bucket, either dialect. An answer
// that is not XML, or a truncated page without a next key marker, fails (3005). One
// thread; one execution.
class WdcListMultipartUploadsInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListMultipartUploadsInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListMultipartUploadsInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setPrefix(StringPtr prefix);
    void setKeyMarker(StringPtr marker);
    void setUploadIdMarker(StringPtr marker);
    void setDelimiter(StringPtr delimiter);
    void setMaxUploads(int32_t maxUploads);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr encodingType);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcListMultipartUploadsInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcListMultipartUploadsInnerRequest> request;
    std::shared_ptr<WdcListMultipartUploadsInnerResponse> response;
};
