/*
 * Fills the removeBatch record from the answer's response node; a reader's failure goes back
 * unchanged, while any success becomes a new plain OK status.
 */
#include "wfs-client-nextarch/core/meta/response/WfsRemoveBatchInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsRemoveBatchInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto status = xml->getWdoRemoveBatchResult(xml->getResponseNode(), result);
    return status->ok() ? std::make_shared<WfsStatus>(*WfsStatus::OK()) : status;
}
