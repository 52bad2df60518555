#include "wfs-client-nextarch/core/meta/call/WfsSnapshotDiffInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSnapshotDiffInnerRequest::WfsSnapshotDiffInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      fromSnapshotName(std::make_shared<std::string>("fromSnapshot")),
      toSnapshotName(std::make_shared<std::string>("toSnapshot")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_SNAP_DIFF);
}

void WfsSnapshotDiffInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(fromSnapshotName, fromSnapshot);
    xml->addRequestParameter(toSnapshotName, toSnapshot);
    setBody(xml->getXmlString());
}
