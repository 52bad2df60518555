/*
 * Turns the fields of an fsyncFile request into an XML body. The constructor fixes the parameter
 * names and the request type, and prepareRequest must run after the last setter.
 */
#include "wfs-client-nextarch/core/meta/call/WfsFsyncFileRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsFsyncFileRequest::WfsFsyncFileRequest()
    : pathName(std::make_shared<std::string>("path")),
      fileIdName(std::make_shared<std::string>("fileId")),
      lastBlockLengthName(std::make_shared<std::string>("lastBlockLength")),
      clientNameName(std::make_shared<std::string>("clientName")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_FSYNC_FILE);
}

void WfsFsyncFileRequest::prepareRequest() {
    // Comes first because the document fetched on the next line is dereferenced for each
    // parameter.
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    // A null or empty path is left out instead of being encoded.
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(fileIdName, fileId);
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(lastBlockLengthName, lastBlockLength);
    // Taken last, so the text holds the parameters added above.
    setBody(xml->getXmlString());
}
