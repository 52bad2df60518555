#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// Reads a symbolic-link object (Kvy only): GET with the sub-resource "symlink" and, when
// given, "versionId".
class WdcKvyGetSymlinkRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyGetSymlinkRequest(std::string label) : name(std::move(label)) {
        setMethod(GET);
        addQueryParam(KVY_SYMLINK, std::make_shared<std::string>());
    }
    void setVersionId(StringPtr value) {
        if (value && !value->empty()) addQueryParam(KVY_VERSION_ID_KEY, std::move(value));
    }
    StringPtr getVersionId() const { return getQueryParam(KVY_VERSION_ID_KEY); }
    const std::string& getName() const { return name; }
    void prepareRequest() {}

private:
    std::string name;
};
