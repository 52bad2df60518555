#include "wfs-client-nextarch/core/meta/call/WfsDeltaBlocksRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsDeltaBlocksRequest::WfsDeltaBlocksRequest(const char* type) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}

std::string WfsDeltaBlocksRequest::blocksText() const {
    std::string text;
    const auto& blocks = getBlocks();
    if (!blocks) return text;
    for (const auto& block : *blocks) {
        if (block) text += *block->toString();
    }
    return text;
}
