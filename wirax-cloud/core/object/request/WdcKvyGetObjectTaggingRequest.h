#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// GetObjectTagging (Kvy only): a GET of the object's "tagging" sub-resource.
class WdcKvyGetObjectTaggingRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyGetObjectTaggingRequest(std::string label) : label(std::move(label)) {
        setMethod(GET);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("tagging"), std::make_shared<std::string>());
    }
    void prepareRequest() {}

private:
    std::string label;
};
