#pragma once

#include <string>

#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/object/request/WdcRestoreObjectInnerRequest.h"

// RestoreObject in the S3 dialect: Days only (the tier is not sent).
class WdcS3RestoreObjectRequest : public WdcRestoreObjectInnerRequest {
public:
    explicit WdcS3RestoreObjectRequest(std::string label) : WdcRestoreObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void prepareRequest() override { setBody(WdcS3Utils::buildRestoreObjectXml(getDays())); }
};
