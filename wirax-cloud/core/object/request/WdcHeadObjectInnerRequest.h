#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// HeadObject: a HEAD on the object, optionally of one version. Everything is in place when
// the setters return; prepareRequest adds nothing.
class WdcHeadObjectInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcHeadObjectInnerRequest(std::string label) : label(std::move(label)) { setMethod(HEAD); }

    // Adds "versionId" for a non-empty id; an absent or empty one adds nothing.
    void setVersionId(StringPtr versionId) {
        if (versionId && !versionId->empty()) addQueryParam(KVY_VERSION_ID_KEY, std::move(versionId));
    }
    void prepareRequest() {}
    const std::string& getLabel() const { return label; }

private:
    std::string label;
};
