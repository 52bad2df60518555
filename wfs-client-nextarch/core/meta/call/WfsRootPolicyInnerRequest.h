#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of a root-policy change: the URL of a file-system root as "rootPath",
// percent-encoded. The request type names the RPC.
class WfsRootPolicyInnerRequest : public WfsHttpRequest {
public:
    explicit WfsRootPolicyInnerRequest(const char* type);

    void prepareRequest();
    const StringPtr& getRootPath() const { return rootPath; }
    void setRootPath(StringPtr v) { rootPath = std::move(v); }

private:
    StringPtr rootPathName;
    StringPtr rootPath;
};
