#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcCompleteMultipartUploadInnerRequest.h"

// The Kvy complete: "encoding-type" and "x-kvy-forbid-overwrite: true" as headers.
class WdcKvyCompleteMultipartUploadRequest : public WdcCompleteMultipartUploadInnerRequest {
public:
    explicit WdcKvyCompleteMultipartUploadRequest(std::string label)
        : WdcCompleteMultipartUploadInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setEncodingType(StringPtr value) override { setHeader(KVY_ENCODING_TYPE, std::move(value)); }
    void setForbidOverwrite(bool value) override {
        forbidOverwrite = value;
        if (value) setHeader(KVY_FORBIDDEN_OVERWRITE, std::make_shared<std::string>("true"));
    }
};
