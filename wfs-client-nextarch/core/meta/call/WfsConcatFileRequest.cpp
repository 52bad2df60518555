/*
 * Marks the request as a concatFile call on the NS_DFS sub-resource; target and sources are
 * written through the header's parameters.
 */
#include "wfs-client-nextarch/core/meta/call/WfsConcatFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsConcatFileRequest::WfsConcatFileRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CONCAT_FILE);
}
