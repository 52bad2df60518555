#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// DeleteObjectTagging (Kvy only): a DELETE of the object's "tagging" sub-resource.
class WdcKvyDeleteObjectTaggingRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyDeleteObjectTaggingRequest(std::string label) : label(std::move(label)) {
        setMethod(DELETE);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("tagging"), std::make_shared<std::string>());
    }
    void prepareRequest() {}

private:
    std::string label;
};
