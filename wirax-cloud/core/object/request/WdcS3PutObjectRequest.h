#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcPutObjectInnerRequest.h"

// The S3 PUT sends what the Kvy one sends, in S3 words: "x-amz-meta-hash-crc32ecma",
// "x-amz-storage-class", the meta info as "x-amz-meta-wirax", and the overwrite protection
// as the conditional write "If-None-Match: *" (the store refuses the put when the key
// exists). No Content-Type of its own.
class WdcS3PutObjectRequest : public WdcPutObjectInnerRequest {
public:
    explicit WdcS3PutObjectRequest(std::string label) : WdcPutObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void setChecksum(StringPtr value) override { storeAndSend(checksum, std::move(value), S3_CHECKSUM_CRC32_KEY); }
    void setStorageClass(StringPtr value) override {
        storeAndSend(storageClass, std::move(value), S3_STORAGE_CLASS_KEY);
    }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> value) override {
        metaInfo = std::move(value);
        sendMetaInfo(S3_META_WIRAX_KEY);
    }
    void setForbidOverwrite(bool value) override {
        forbidOverwrite = value;
        if (value) setHeader(S3_IF_NONE_MATCH, std::make_shared<std::string>("*"));
    }
};
