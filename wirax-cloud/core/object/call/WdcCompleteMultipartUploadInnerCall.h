#pragma once

#include <memory>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcCompleteMultipartUploadInnerRequest;
class WdcCompleteMultipartUploadInnerResponse;
class WdcStoreHandleCtx;
class WdoObjectPartInfo;

// Assembles the uploaded parts into the object, either dialect, and reads its ETag and, Kvy,
// version id and CRC-64. A part list with an absent record, or none at all, fails with 4120 before
// anything is sent; an answer that is not XML fails (3005). When an attempt's answer was lost and
// the attempt sent again is told NoSuchUpload, the lost one may have completed the upload: a HEAD
// of the object decides, and an object whose ETag is the multipart ETag of exactly these parts
// counts as completed, its ETag, version id and CRC-64 read from the HEAD. The same HEAD settles a
// complete that forbids overwriting and was refused after a send that may have been stored, or
// failed without a clear refusal (wdcConditionalWriteNeedsReading): an object of these parts is
// this complete's; a key that cannot be read leaves a refusal after a send that may have been
// stored as an unknown outcome (wdcLeaveUnsettled); anything else leaves the failure as it came.
// One thread; one execution.
class WdcCompleteMultipartUploadInnerCall : public WdcObjectHttpBaseCall {
public:
    using PartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;

    explicit WdcCompleteMultipartUploadInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCompleteMultipartUploadInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObject(StringPtr key);
    void setUploadId(StringPtr uploadId);
    void setParts(std::shared_ptr<PartList> parts);
    void setEncodingType(StringPtr encodingType);
    void setForbidOverwrite(bool forbidOverwrite);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcCompleteMultipartUploadInnerResponse>& getResponse() const { return response; }

private:
    // True, with the response filled from a HEAD, when the object holds exactly these parts;
    // `unread` tells a key that could not be read (not a missing object) from another object.
    bool adoptCompletedObject(bool& unread);

    std::shared_ptr<WdcCompleteMultipartUploadInnerRequest> request;
    std::shared_ptr<WdcCompleteMultipartUploadInnerResponse> response;
};
