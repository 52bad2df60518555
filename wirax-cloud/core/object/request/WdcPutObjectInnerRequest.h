#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoFileMetaInfo;

// A whole-object PUT. The setters write their headers at once (a CRC-32 checksum and a
// storage class only when non-empty, the file meta info as its Base64 JSON, the overwrite
// protection); the body is set on the request directly by the call. The family base only
// stores the values; each dialect sends them in its own words.
class WdcPutObjectInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcPutObjectInnerRequest(std::string name);
    ~WdcPutObjectInnerRequest() override = default;

    virtual void setChecksum(StringPtr value) { checksum = std::move(value); }
    virtual void setStorageClass(StringPtr value) { storageClass = std::move(value); }
    virtual void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> value) { metaInfo = std::move(value); }
    virtual void setForbidOverwrite(bool value) { forbidOverwrite = value; }

    const StringPtr& getChecksum() const { return checksum; }
    const StringPtr& getStorageClass() const { return storageClass; }
    const std::shared_ptr<WdoFileMetaInfo>& getMetaInfo() const { return metaInfo; }
    bool isForbidOverwrite() const { return forbidOverwrite; }
    const std::string& getName() const { return name; }

    void prepareRequest() {}

protected:
    // Stores the value, then writes it under the header name when it is non-empty.
    void storeAndSend(StringPtr& field, StringPtr value, const StringPtr& header);
    // Writes the meta info's "x-...-meta-wirax" value; an encoding failure is logged and
    // the put goes ahead without it.
    void sendMetaInfo(const StringPtr& header);

    std::string name;
    StringPtr checksum;
    StringPtr storageClass;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
    bool forbidOverwrite = false;
};
