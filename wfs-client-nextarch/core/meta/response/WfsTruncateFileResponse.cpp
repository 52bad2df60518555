/*
 * Reads the two booleans of a truncate answer.
 */
#include "wfs-client-nextarch/core/meta/response/WfsTruncateFileResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsTruncateFileResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto node = xml->getResponseNode();
    auto status = xml->getNodeBool(node, "result", result, false, true);
    // Stops at the first failure, so truncateResult is not read and keeps the value it had before
    // the call.
    if (!status->ok()) return status;
    status = xml->getNodeBool(node, "truncateResult", truncateResult, false, true);
    if (!status->ok()) return status;
    return std::make_shared<WfsStatus>(*WfsStatus::OK());
}
