#include "wfs-client-nextarch/core/meta/call/WfsConcatFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsConcatFileRequest::WfsConcatFileRequest()
    : pathName(std::make_shared<std::string>("path")), sourcesName(std::make_shared<std::string>("sources")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CONCAT_FILE);
}

void WfsConcatFileRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(sourcesName, sources);
    setBody(xml->getXmlString());
}
