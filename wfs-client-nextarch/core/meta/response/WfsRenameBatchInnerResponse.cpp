/*
 * Fills the renameBatch record from the answer's response node, handing back the reader's own
 * status on failure and a new plain OK status otherwise.
 */
#include "wfs-client-nextarch/core/meta/response/WfsRenameBatchInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsRenameBatchInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto status = xml->getWdoRenameBatchResult(xml->getResponseNode(), result);
    return status->ok() ? std::make_shared<WfsStatus>(*WfsStatus::OK()) : status;
}
