#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclSpecInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of modifyAclEntries: the path and the entries.
class WfsModifyAclEntriesInnerRequest : public WfsAclSpecInnerRequest {
public:
    WfsModifyAclEntriesInnerRequest() : WfsAclSpecInnerRequest(WfsConstant::REQUEST_TYPE_MOD_ACL_ENTRIES) {}
};
