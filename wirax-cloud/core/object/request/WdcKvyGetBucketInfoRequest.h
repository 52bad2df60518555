#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// GetBucketInfo (Kvy only): a GET of the bucket's "bucketInfo" sub-resource.
class WdcKvyGetBucketInfoRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyGetBucketInfoRequest(std::string label) : label(std::move(label)) {
        setMethod(GET);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("bucketInfo"), std::make_shared<std::string>());
    }
    void prepareRequest() {}

private:
    std::string label;
};
