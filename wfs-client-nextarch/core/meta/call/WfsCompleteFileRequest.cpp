/*
 * Builds the completeFile body from the values set on the request. The constructor fixes the
 * sub-resource, the type and the parameter names; prepareRequest() then writes the XML.
 */
#include "wfs-client-nextarch/core/meta/call/WfsCompleteFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsCompleteFileRequest::WfsCompleteFileRequest()
    : pathName(std::make_shared<std::string>("path")),
      fileIdName(std::make_shared<std::string>("fileId")),
      blockName(std::make_shared<std::string>("lastBlock")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_COMPLETE_FILE);
}

// Works in a fixed order: the document is started under the request type, the parameters are
// added, and the body is taken last so that it holds them all. The path is encoded here, so
// setPath() expects it in plain form.
void WfsCompleteFileRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(fileIdName, fileId);
    xml->addRequestParameter(blockName, block);
    setBody(xml->getXmlString());
}
