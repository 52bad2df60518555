#include "wfs-client-nextarch/core/meta/call/WfsTruncateFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsTruncateFileRequest::WfsTruncateFileRequest()
    : pathName(std::make_shared<std::string>("path")),
      sizeName(std::make_shared<std::string>("size")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_TUNCATE_FILE);
}

void WfsTruncateFileRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(sizeName, size);
    xml->addRequestParameter(clientNameName, getClientName());
    setBody(xml->getXmlString());
}
