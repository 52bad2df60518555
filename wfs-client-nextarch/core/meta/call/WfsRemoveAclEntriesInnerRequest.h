#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclSpecInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of removeAclEntries: the path and the entries.
class WfsRemoveAclEntriesInnerRequest : public WfsAclSpecInnerRequest {
public:
    WfsRemoveAclEntriesInnerRequest() : WfsAclSpecInnerRequest(WfsConstant::REQUEST_TYPE_DEL_ACL_ENTRIES) {}
};
