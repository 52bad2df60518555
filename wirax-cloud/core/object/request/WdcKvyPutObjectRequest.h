#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcPutObjectInnerRequest.h"

// The Kvy PUT: Content-Type text/plain, "x-kvy-meta-hash-crc32ecma", "x-kvy-storage-class",
// "x-kvy-meta-wirax" and "x-kvy-forbid-overwrite: true".
class WdcKvyPutObjectRequest : public WdcPutObjectInnerRequest {
public:
    explicit WdcKvyPutObjectRequest(std::string label)
        : WdcPutObjectInnerRequest(std::move(label)), contentType(std::make_shared<std::string>("text/plain")) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
        setHeader(KVY_CONTENT_TYPE, contentType);
    }
    void setChecksum(StringPtr value) override { storeAndSend(checksum, std::move(value), KVY_CHECKSUM_CRC32_KEY); }
    void setStorageClass(StringPtr value) override {
        storeAndSend(storageClass, std::move(value), KVY_STORAGE_CLASS_KEY);
    }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> value) override {
        metaInfo = std::move(value);
        sendMetaInfo(KVY_META_WIRAX_KEY);
    }
    void setForbidOverwrite(bool value) override {
        forbidOverwrite = value;
        if (value) setHeader(KVY_FORBIDDEN_OVERWRITE, std::make_shared<std::string>("true"));
    }

private:
    StringPtr contentType;
};
