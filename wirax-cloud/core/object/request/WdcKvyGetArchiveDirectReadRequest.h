#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// GetArchiveDirectRead (Kvy only): a GET of the bucket's "bucketArchiveDirectRead" switch.
class WdcKvyGetArchiveDirectReadRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyGetArchiveDirectReadRequest(std::string label) : label(std::move(label)) {
        setMethod(GET);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("bucketArchiveDirectRead"), std::make_shared<std::string>());
    }
    void prepareRequest() {}

private:
    std::string label;
};
