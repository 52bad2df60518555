#pragma once

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/request/WdcListPartsInnerRequest.h"

// The Kvy part listing; the encoding type goes as the request header "encoding-type".
class WdcKvyListPartsRequest : public WdcListPartsInnerRequest {
public:
    explicit WdcKvyListPartsRequest(std::string label) : WdcListPartsInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setEncodingType(StringPtr value) override { setHeader(KVY_ENCODING_TYPE, std::move(value)); }
};
