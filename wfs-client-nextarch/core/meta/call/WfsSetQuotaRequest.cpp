/*
 * Marks the request as the setQuota RPC and puts it under NS_ADMIN, where the setOwner and
 * setPermission requests use NS_DFS.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetQuotaRequest::WfsSetQuotaRequest() {
    addQueryParam(NS_ADMIN, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_QUOTA);
}
