#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcListMultipartUploadsInnerRequest.h"

// The Kvy upload listing; the encoding type goes as the request header "encoding-type".
class WdcKvyListMultipartUploadsRequest : public WdcListMultipartUploadsInnerRequest {
public:
    explicit WdcKvyListMultipartUploadsRequest(std::string label)
        : WdcListMultipartUploadsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setEncodingType(StringPtr value) override {
        urlEncoded = value && *value == "url";
        setHeader(KVY_ENCODING_TYPE, std::move(value));
    }
};
