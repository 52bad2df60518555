#pragma once

#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

// HeadObject in the Kvy dialect: "x-kvy-" headers, an absent storage class is "Standard",
// and the file meta info is decoded from "x-kvy-meta-wirax".
class WdcKvyHeadObjectResponse : public WdcHeadObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override;
};
