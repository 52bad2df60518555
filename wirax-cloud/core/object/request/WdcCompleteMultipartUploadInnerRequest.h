#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoHandleCtx;
class WdoObjectPartInfo;

// Assembles a multipart upload: POST with "uploadId" and a CompleteMultipartUpload body
// listing the parts in the caller's order. prepareRequest builds both; a part list with an
// absent record (4120 "mpu object is null") or no part list at all (4120 "mpu part list is
// null") leaves an error in the handle context and no body.
class WdcCompleteMultipartUploadInnerRequest : public WdcObjectHttpRequest {
public:
    using PartList = std::vector<std::shared_ptr<WdoObjectPartInfo>>;

    explicit WdcCompleteMultipartUploadInnerRequest(std::string name);
    ~WdcCompleteMultipartUploadInnerRequest() override = default;

    virtual void setEncodingType(StringPtr) {}
    virtual void setForbidOverwrite(bool value) { forbidOverwrite = value; }

    void setUploadId(StringPtr id) { uploadId = std::move(id); }
    void setParts(std::shared_ptr<PartList> list) { parts = std::move(list); }
    const StringPtr& getUploadId() const { return uploadId; }
    const std::shared_ptr<PartList>& getParts() const { return parts; }
    bool isForbidOverwrite() const { return forbidOverwrite; }
    const std::string& getName() const { return name; }

    void prepareRequest(const std::shared_ptr<WdoHandleCtx>& ctx);

protected:
    std::string name;
    StringPtr uploadIdKey;
    StringPtr uploadId;
    std::shared_ptr<PartList> parts;
    bool forbidOverwrite = false;
};
