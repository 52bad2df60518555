/*
 * Passes the whole operation to wfsRunAclUpdate, settling only the inner call type and the name
 * used for it.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveAclEntriesCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsAclUpdate.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclEntriesInnerCall.h"

void WfsRemoveAclEntriesCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunAclUpdate<WfsRemoveAclEntriesInnerCall>(*this, ctx, "RemoveAclEntries");
}
