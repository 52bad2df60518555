#include "wfs-client-nextarch/core/meta/call/WfsRenameSnapshotInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsRenameSnapshotInnerRequest::WfsRenameSnapshotInnerRequest()
    : pathName(std::make_shared<std::string>("path")),
      srcSnapshotNameName(std::make_shared<std::string>("srcSnapshotName")),
      dstSnapshotNameName(std::make_shared<std::string>("dstSnapshotName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_RENAME_SNAP);
}

void WfsRenameSnapshotInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(srcSnapshotNameName, srcSnapshotName);
    xml->addRequestParameter(dstSnapshotNameName, dstSnapshotName);
    setBody(xml->getXmlString());
}
