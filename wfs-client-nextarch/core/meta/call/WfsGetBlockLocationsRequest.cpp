/*
 * Marks the request as getBlockLocations; the path and range are held by the members the header
 * declares.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetBlockLocationsRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetBlockLocationsRequest::WfsGetBlockLocationsRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_BLOCK_LOCATIONS);
}
