#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of unsetRootPolicy: the URL of a file-system root, percent-encoded.
class WfsUnsetRootPolicyInnerRequest : public WfsHttpRequest {
public:
    WfsUnsetRootPolicyInnerRequest();

    void prepareRequest();
    const StringPtr& getRootPath() const { return rootPath; }
    void setRootPath(StringPtr v) { rootPath = std::move(v); }

private:
    StringPtr rootPathName;
    StringPtr rootPath;
};
