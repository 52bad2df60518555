#include "wfs-client-nextarch/ccapi/meta/WfsModifyAclEntriesCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsAclUpdate.h"
#include "wfs-client-nextarch/core/meta/call/WfsModifyAclEntriesInnerCall.h"

void WfsModifyAclEntriesCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunAclUpdate<WfsModifyAclEntriesInnerCall>(*this, ctx, "ModifyAclEntries");
}
