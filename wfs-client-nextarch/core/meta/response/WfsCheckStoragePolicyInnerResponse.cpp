#include "wfs-client-nextarch/core/meta/response/WfsCheckStoragePolicyInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsCheckStoragePolicyInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getNodeString(xml->getResponseNode(), "message", message, nullptr, false);
}
