#include "wfs-client-nextarch/core/meta/response/WfsAppendFileResponse.h"

#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsAppendFileResponse::parseXml() {
    auto status = WfsFileStatusResponse::parseXml();
    if (!status->ok()) return status;
    const auto& xml = getResponseXml();
    auto node = xml->getResponseNode()->first_node("lastBlock");
    if (node == nullptr) return std::make_shared<WfsStatus>(*WfsStatus::OK());
    return xml->getLocatedBlock(node, lastBlock);
}
