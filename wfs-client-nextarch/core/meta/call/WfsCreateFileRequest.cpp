#include "wfs-client-nextarch/core/meta/call/WfsCreateFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsCreateFileRequest::WfsCreateFileRequest()
    : pathName(std::make_shared<std::string>("path")),
      blockSizeName(std::make_shared<std::string>("blockSize")),
      replicationName(std::make_shared<std::string>("replication")),
      createParentName(std::make_shared<std::string>("createParent")),
      flagName(std::make_shared<std::string>("flag")),
      permissionName(std::make_shared<std::string>("permission")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CREATE_FILE);
}

void WfsCreateFileRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(blockSizeName, blockSize);
    xml->addRequestParameter(replicationName, replication);
    xml->addRequestParameter(createParentName, createParent);
    xml->addRequestParameter(flagName, flag);
    xml->addRequestParameter(permissionName, permission);
    setBody(xml->getXmlString());
}
