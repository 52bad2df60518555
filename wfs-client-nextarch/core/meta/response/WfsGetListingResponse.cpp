#include "wfs-client-nextarch/core/meta/response/WfsGetListingResponse.h"

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

WfsGetListingResponse::WfsGetListingResponse()
    : nextMarker(std::make_shared<std::string>()), listing(std::make_shared<StatusList>()) {}

std::shared_ptr<WfsStatus> WfsGetListingResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto root = xml->getResponseNode();
    auto status = xml->getPath(root, "nextMarker", nextMarker, nullptr, true);
    if (!status->ok()) return status;
    if (!(status = xml->getNodeBool(root, "isTruncated", truncated, false, true))->ok()) return status;
    return xml->getFileStatuses(root, listing);
}
