#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of an ACL change that carries no entries: the path as "src". The request type
// names the RPC.
class WfsAclInnerRequest : public WfsHttpRequest {
public:
    explicit WfsAclInnerRequest(const char* type);

    WFS_REQUEST_PATH("src");
};
