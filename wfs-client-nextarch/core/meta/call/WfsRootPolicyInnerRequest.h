#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of a root-policy change: the URL of a file-system root as "rootPath",
// percent-encoded. The request type names the RPC.
class WfsRootPolicyInnerRequest : public WfsHttpRequest {
public:
    explicit WfsRootPolicyInnerRequest(const char* type);

    WFS_REQUEST_PATH_PARAMETER(getRootPath, setRootPath, "rootPath");
};
