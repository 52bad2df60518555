#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoAclEntry;

// The request of an ACL change: the path as "src" and, for the RPCs that carry entries, the
// entries as "aclSpec" (left out when there are none; null entries skipped). The request
// type names the RPC.
class WfsAclInnerRequest : public WfsHttpRequest {
public:
    using AclSpec = std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>>;

    WfsAclInnerRequest(const char* type, bool carriesSpec);

    void prepareRequest();
    const AclSpec& getAclSpec() const { return aclSpec; }
    void setAclSpec(AclSpec v) { aclSpec = std::move(v); }

private:
    StringPtr srcName;
    StringPtr aclSpecName;
    bool carriesSpec;
    AclSpec aclSpec;
};
