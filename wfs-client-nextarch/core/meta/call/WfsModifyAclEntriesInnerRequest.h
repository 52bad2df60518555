#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of modifyAclEntries: the path and the entries.
class WfsModifyAclEntriesInnerRequest : public WfsAclInnerRequest {
public:
    WfsModifyAclEntriesInnerRequest() : WfsAclInnerRequest(WfsConstant::REQUEST_TYPE_MOD_ACL_ENTRIES, true) {}
};
