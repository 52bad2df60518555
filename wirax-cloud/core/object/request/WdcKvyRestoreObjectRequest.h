#pragma once

#include <string>

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/request/WdcRestoreObjectInnerRequest.h"

// RestoreObject in the Kvy dialect: Days and JobParameters/Tier.
class WdcKvyRestoreObjectRequest : public WdcRestoreObjectInnerRequest {
public:
    explicit WdcKvyRestoreObjectRequest(std::string label) : WdcRestoreObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void prepareRequest() override { setBody(WdcKvyUtils::buildRestoreObjectXml(getDays(), getTier())); }
};
