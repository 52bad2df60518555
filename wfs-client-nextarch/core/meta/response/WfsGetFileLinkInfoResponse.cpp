#include "wfs-client-nextarch/core/meta/response/WfsGetFileLinkInfoResponse.h"

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsGetFileLinkInfoResponse::parseXml() {
    fileStatus = std::make_shared<WfsFileStatus>();
    const auto& xml = getResponseXml();
    return xml->getFileStatus(xml->getResponseNode(), fileStatus);
}
