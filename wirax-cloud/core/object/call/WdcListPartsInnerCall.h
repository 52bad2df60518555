#pragma once

#include <cstdint>
#include <memory>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcListPartsInnerRequest;
class WdcListPartsInnerResponse;
class WdcStoreHandleCtx;

// Lists one page of the parts of a multipart upload, either dialect; a caller that pages
// makes a new call per page with the previous page's next part-number marker. An answer
// that is not XML, or a truncated page without a next marker, fails (3005). One thread;
// one execution.
class WdcListPartsInnerCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcListPartsInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcListPartsInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setUploadId(StringPtr uploadId);
    void setMaxParts(int32_t maxParts);
    void setPartNumMarker(int32_t marker);
    void setEncodingType(StringPtr encodingType);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcListPartsInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WdcListPartsInnerRequest> request;
    std::shared_ptr<WdcListPartsInnerResponse> response;
};
