#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcUploadPartInnerRequest.h"

// The Kvy part upload; the encoding type goes as the request header "encoding-type".
class WdcKvyUploadPartRequest : public WdcUploadPartInnerRequest {
public:
    explicit WdcKvyUploadPartRequest(std::string label) : WdcUploadPartInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setEncodingType(StringPtr value) override { setHeader(KVY_ENCODING_TYPE, std::move(value)); }
};
