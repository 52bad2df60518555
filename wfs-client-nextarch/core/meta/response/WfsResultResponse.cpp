/*
 * Reads the one boolean of a yes-or-no answer, passing on the reader's failure status or else
 * returning a new plain OK.
 */
#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsResultResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto status = xml->getNodeBool(xml->getResponseNode(), "result", result, false, true);
    return status->ok() ? std::make_shared<WfsStatus>(*WfsStatus::OK()) : status;
}
