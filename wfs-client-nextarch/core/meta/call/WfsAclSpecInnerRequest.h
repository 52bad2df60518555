#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"

class WdoAclEntry;

// The request of an ACL change that carries entries: the path as "src" and the entries as
// "aclSpec" (left out when there are none; null entries skipped).
class WfsAclSpecInnerRequest : public WfsAclInnerRequest {
public:
    using AclSpec = std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>>;

    explicit WfsAclSpecInnerRequest(const char* type) : WfsAclInnerRequest(type) {}

    WFS_REQUEST_PARAMETER(AclSpec, getAclSpec, setAclSpec, "aclSpec");
};
