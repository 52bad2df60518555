/*
 * Reads a storage-policy id from the answer and narrows it to one byte.
 */
#include "wfs-client-nextarch/core/meta/response/WfsStoragePolicyIdResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsStoragePolicyIdResponse::parseXml() {
    const auto& xml = getResponseXml();
    int32_t id = 0;
    auto status = xml->getNodeInt(xml->getResponseNode(), "storagePolicy", id, 0, false);
    if (!status->ok()) return status;
    // Checked before the cast: 200 would otherwise be stored as -56. A refused id leaves the field
    // unchanged.
    if (id < 0 || id > 127) return WfsStatus::Corruption("Invalid storagePolicy " + std::to_string(id));
    storagePolicy = static_cast<int8_t>(id);
    return status;
}
