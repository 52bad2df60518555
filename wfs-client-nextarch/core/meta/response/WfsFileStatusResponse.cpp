#include "wfs-client-nextarch/core/meta/response/WfsFileStatusResponse.h"

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

WfsFileStatusResponse::WfsFileStatusResponse() : fileStatus(std::make_shared<WfsFileStatus>()) {}

std::shared_ptr<WfsStatus> WfsFileStatusResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getFileStatus(xml->getResponseNode(), fileStatus);
}
