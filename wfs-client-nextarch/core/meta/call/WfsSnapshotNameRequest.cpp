#include "wfs-client-nextarch/core/meta/call/WfsSnapshotNameRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSnapshotNameRequest::WfsSnapshotNameRequest(const char* type)
    : pathName(std::make_shared<std::string>("path")), snapshotNameName(std::make_shared<std::string>("snapshotName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsSnapshotNameRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(snapshotNameName, snapshotName);
    setBody(xml->getXmlString());
}
