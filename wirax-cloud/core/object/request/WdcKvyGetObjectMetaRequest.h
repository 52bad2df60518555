#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// GetObjectMeta (Kvy dialect only): a HEAD on the object's "objectMeta" sub-resource, which
// answers a smaller header set than HeadObject.
class WdcKvyGetObjectMetaRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyGetObjectMetaRequest(std::string label)
        : label(std::move(label)), subResource(std::make_shared<std::string>("objectMeta")) {
        setMethod(HEAD);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(subResource, std::make_shared<std::string>());
    }

    // Adds "versionId" for a non-empty id.
    void setVersionId(StringPtr versionId) {
        if (versionId && !versionId->empty()) addQueryParam(KVY_VERSION_ID_KEY, std::move(versionId));
    }
    void prepareRequest() {}
    const std::string& getLabel() const { return label; }

private:
    std::string label;
    StringPtr subResource;
};
