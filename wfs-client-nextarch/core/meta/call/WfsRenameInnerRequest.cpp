#include "wfs-client-nextarch/core/meta/call/WfsRenameInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRenameInnerRequest::WfsRenameInnerRequest()
    : srcPathName(std::make_shared<std::string>("source")), dstPathName(std::make_shared<std::string>("destination")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_RENAME);
}

void WfsRenameInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    if (srcPath && !srcPath->empty()) xml->addRequestParameter(srcPathName, encodePath(srcPath));
    if (dstPath && !dstPath->empty()) xml->addRequestParameter(dstPathName, encodePath(dstPath));
    setBody(xml->getXmlString());
}
