#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoAclEntry;

// The request of an ACL change: the path as "src" and the entries as "aclSpec" (left out when
// there are none).
class WfsSetAclInnerRequest : public WfsHttpRequest {
public:
    WfsSetAclInnerRequest();

    void prepareRequest();
    const std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>>& getAclSpec() const { return aclSpec; }
    void setAclSpec(std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>> v) { aclSpec = std::move(v); }

private:
    StringPtr srcName;
    StringPtr aclSpecName;
    std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>> aclSpec = 0;
};
