#include "wfs-client-nextarch/core/meta/response/WfsGetMigFileInfoResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsGetMigFileInfoResponse::WfsGetMigFileInfoResponse() : fileStatus(std::make_shared<WdoFileStatus>()) {}

std::shared_ptr<WfsStatus> WfsGetMigFileInfoResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getFileStatus(xml->getResponseNode(), fileStatus);
}
