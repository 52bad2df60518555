#include "wfs-client-nextarch/core/meta/response/WfsGetBlockLocationsResponse.h"

#include "wfs-common-nextarch/ccapi/WfsLocatedBlocksInfo.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsGetBlockLocationsResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getLocatedBlocks(xml->getResponseNode(), blocks);
}
