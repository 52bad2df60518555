#pragma once

#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// The request of removeAclEntries: the path and the entries.
class WfsRemoveAclEntriesInnerRequest : public WfsAclInnerRequest {
public:
    WfsRemoveAclEntriesInnerRequest() : WfsAclInnerRequest(WfsConstant::REQUEST_TYPE_DEL_ACL_ENTRIES, true) {}
};
