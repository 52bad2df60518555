#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// Drops a multipart upload and its parts: DELETE with "uploadId" (added by prepareRequest).
// Both dialects send the same request.
class WdcAbortMultipartUploadInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcAbortMultipartUploadInnerRequest(std::string label)
        : name(std::move(label)),
          uploadIdKey(std::make_shared<std::string>("uploadId")),
          uploadId(std::make_shared<std::string>()) {
        setMethod(DELETE);
    }
    ~WdcAbortMultipartUploadInnerRequest() override = default;

    virtual void setUploadId(StringPtr id) { uploadId = std::move(id); }
    virtual StringPtr getUploadId() { return uploadId; }
    virtual void prepareRequest() { addQueryParam(uploadIdKey, uploadId ? uploadId : std::make_shared<std::string>()); }
    const std::string& getName() const { return name; }

private:
    std::string name;
    StringPtr uploadIdKey;
    StringPtr uploadId;
};
