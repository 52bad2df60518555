/*
 * Runs the shared ACL update with WfsSetAclInnerCall as its request, under the name SetAcl.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetAclCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsAclUpdate.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerCall.h"

void WfsSetAclCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunAclUpdate<WfsSetAclInnerCall>(*this, ctx, "SetAcl");
}
