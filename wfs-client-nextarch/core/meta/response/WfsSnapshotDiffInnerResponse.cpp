/*
 * Reads the snapshot diff report from the answer and returns the reader's status as it is, success
 * included.
 */
#include "wfs-client-nextarch/core/meta/response/WfsSnapshotDiffInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoSnapshotDiffReport.h"

std::shared_ptr<WfsStatus> WfsSnapshotDiffInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getDiffReport(xml->getResponseNode(), "result", report);
}
