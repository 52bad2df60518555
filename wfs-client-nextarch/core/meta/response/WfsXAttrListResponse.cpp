/*
 * Reads the extended attributes of an answer into the shared list and returns the reader's status
 * unchanged.
 */
#include "wfs-client-nextarch/core/meta/response/WfsXAttrListResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoXAttr.h"

std::shared_ptr<WfsStatus> WfsXAttrListResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getXAttrs(xml->getResponseNode(), "xAttrs", result);
}
