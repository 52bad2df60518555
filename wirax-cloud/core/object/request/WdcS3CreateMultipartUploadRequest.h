#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcInitiateMultipartUploadInnerRequest.h"

// The S3 initiate (CreateMultipartUpload): "x-amz-meta-hash-crc32ecma", a non-empty
// "x-amz-storage-class", and the meta info as "x-amz-meta-wirax". S3 has no overwrite
// protection at this step: the flag is kept, and the complete request sends it.
class WdcS3CreateMultipartUploadRequest : public WdcInitiateMultipartUploadInnerRequest {
public:
    explicit WdcS3CreateMultipartUploadRequest(std::string label)
        : WdcInitiateMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void setChecksum(StringPtr value) override { setHeader(S3_CHECKSUM_CRC32_KEY, std::move(value)); }
    void setStorageClass(StringPtr value) override {
        storageClass = std::move(value);
        if (storageClass && !storageClass->empty()) setHeader(S3_STORAGE_CLASS_KEY, storageClass);
    }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> meta) override { sendMetaInfo(meta, S3_META_WIRAX_KEY); }
    void prepareRequest() override {}
};
