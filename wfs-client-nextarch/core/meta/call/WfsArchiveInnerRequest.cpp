/*
 * Marks the request as an archive call on the NS_DFS sub-resource; path and policy are added
 * through the header's parameters.
 */
#include "wfs-client-nextarch/core/meta/call/WfsArchiveInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsArchiveInnerRequest::WfsArchiveInnerRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_ARCHIVE);
}
