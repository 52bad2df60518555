#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoFileMetaInfo;

// Starts a multipart upload: POST with the sub-resource "uploads". The setters write what
// the finished object will carry (CRC-32 metadata, storage class, file meta info, the
// overwrite protection) at once, each dialect in its own words; the family base stores
// the storage class and the flag only.
class WdcInitiateMultipartUploadInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcInitiateMultipartUploadInnerRequest(std::string name);
    ~WdcInitiateMultipartUploadInnerRequest() override = default;

    virtual void setChecksum(StringPtr) {}
    virtual void setStorageClass(StringPtr value) { storageClass = std::move(value); }
    virtual void setEncodingType(StringPtr) {}
    virtual void setMetaInfo(std::shared_ptr<WdoFileMetaInfo>) {}
    virtual void setForbidOverwrite(bool value) { forbidOverwrite = value; }
    virtual void prepareRequest() {}

    const StringPtr& getStorageClass() const { return storageClass; }
    bool isForbidOverwrite() const { return forbidOverwrite; }
    const std::string& getName() const { return name; }

protected:
    // The meta info's Base64 JSON under the header; an encoding failure is logged only.
    void sendMetaInfo(const std::shared_ptr<WdoFileMetaInfo>& meta, const StringPtr& header);

    std::string name;
    StringPtr uploadsKey;
    StringPtr storageClass;
    bool forbidOverwrite = false;
};
