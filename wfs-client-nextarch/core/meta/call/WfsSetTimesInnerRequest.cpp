#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSetTimesInnerRequest::WfsSetTimesInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      atimeName(std::make_shared<std::string>("atime")),
      mtimeName(std::make_shared<std::string>("mtime")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SET_TIMES);
}

void WfsSetTimesInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(atimeName, atime);
    xml->addRequestParameter(mtimeName, mtime);
    setBody(xml->getXmlString());
}
