#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsDeltaBlocksRequest::WfsDeltaBlocksRequest(const char* type)
    : pathName(std::make_shared<std::string>("path")),
      clientNameName(std::make_shared<std::string>("clientName")),
      deltaGenerationName(std::make_shared<std::string>("deltaGeneration")),
      fileIdName(std::make_shared<std::string>("fileId")),
      deltaBlocksName(std::make_shared<std::string>("deltaBlocks")) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

void WfsDeltaBlocksRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    auto path = getPath();
    if (path && !path->empty()) xml->addRequestParameter(pathName, encodePath(path));
    xml->addRequestParameter(clientNameName, getClientName());
    xml->addRequestParameter(deltaGenerationName, deltaGeneration);
    xml->addRequestParameter(fileIdName, fileId);
    xml->addRequestParameter(deltaBlocksName, blocks);
    setBody(xml->getXmlString());
}

std::string WfsDeltaBlocksRequest::blocksText() const {
    std::string text;
    if (!blocks) return text;
    for (const auto& block : *blocks) {
        if (block) text += *block->toString();
    }
    return text;
}
