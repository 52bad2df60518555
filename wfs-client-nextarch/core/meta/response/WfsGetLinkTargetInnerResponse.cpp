#include "wfs-client-nextarch/core/meta/response/WfsGetLinkTargetInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsGetLinkTargetInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    StringPtr read;
    auto status = xml->getNodeString(xml->getResponseNode(), "targetPath", read, nullptr, true);
    if (status->ok()) targetPath = read;
    return status;
}
