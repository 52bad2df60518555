/*
 * Delegates to wfsRunXAttrUpdate with a setter that does nothing, as this request adds no field of
 * its own.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRemoveXAttrCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsXAttrUpdate.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveXAttrInnerCall.h"

void WfsRemoveXAttrCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    wfsRunXAttrUpdate<WfsRemoveXAttrInnerCall>(*this, ctx, "RemoveXAttr", "", [](WfsRemoveXAttrInnerCall&) {});
}
