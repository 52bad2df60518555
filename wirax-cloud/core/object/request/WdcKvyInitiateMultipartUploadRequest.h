#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcInitiateMultipartUploadInnerRequest.h"

// The Kvy initiate: "x-kvy-meta-hash-crc32ecma", "x-kvy-storage-class" (whatever its
// value), "encoding-type", "x-kvy-meta-wirax" and "x-kvy-forbid-overwrite: true".
class WdcKvyInitiateMultipartUploadRequest : public WdcInitiateMultipartUploadInnerRequest {
public:
    explicit WdcKvyInitiateMultipartUploadRequest(std::string label)
        : WdcInitiateMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setChecksum(StringPtr value) override { setHeader(KVY_CHECKSUM_CRC32_KEY, std::move(value)); }
    void setStorageClass(StringPtr value) override {
        storageClass = std::move(value);
        setHeader(KVY_STORAGE_CLASS_KEY, storageClass ? storageClass : std::make_shared<std::string>());
    }
    void setEncodingType(StringPtr value) override { setHeader(KVY_ENCODING_TYPE, std::move(value)); }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> meta) override { sendMetaInfo(meta, KVY_META_WIRAX_KEY); }
    void setForbidOverwrite(bool value) override {
        forbidOverwrite = value;
        if (value) setHeader(KVY_FORBIDDEN_OVERWRITE, std::make_shared<std::string>("true"));
    }
    void prepareRequest() override {}
};
