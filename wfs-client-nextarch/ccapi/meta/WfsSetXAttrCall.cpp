/*
 * Delegates to wfsRunXAttrUpdate, adding the flag to both the log text and the request.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsSetXAttrCall.h"

#include "wfs-client-nextarch/ccapi/meta/WfsXAttrUpdate.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetXAttrInnerCall.h"

void WfsSetXAttrCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // The flag is read before any check of options has run, so null options need the fallback.
    const int32_t flag = options ? options->flag : 0;
    wfsRunXAttrUpdate<WfsSetXAttrInnerCall>(*this, ctx, "SetXAttr", " flag " + std::to_string(flag),
                                            [flag](WfsSetXAttrInnerCall& inner) { inner.setFlag(flag); });
}
