#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of setRootPolicy: the URL of a file-system root, percent-encoded.
class WfsSetRootPolicyInnerRequest : public WfsHttpRequest {
public:
    WfsSetRootPolicyInnerRequest();

    void prepareRequest();
    const StringPtr& getRootPath() const { return rootPath; }
    void setRootPath(StringPtr v) { rootPath = std::move(v); }

private:
    StringPtr rootPathName;
    StringPtr rootPath;
};
