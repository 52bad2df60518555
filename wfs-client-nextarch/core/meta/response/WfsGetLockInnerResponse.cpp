#include "wfs-client-nextarch/core/meta/response/WfsGetLockInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

std::shared_ptr<WfsStatus> WfsGetLockInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    auto root = xml->getResponseNode();
    std::shared_ptr<WfsStatus> st;
    if (!(st = xml->getNodeLong(root, "offset", offset, 0, false))->ok()) return st;
    if (!(st = xml->getNodeLong(root, "length", length, 0, false))->ok()) return st;
    if (!(st = xml->getNodeLong(root, "pid", pid, 0, false))->ok()) return st;
    if (!(st = xml->getNodeShort(root, "type", type, 0, false))->ok()) return st;
    return xml->getNodeUint64(root, "owner", owner, 0, false);
}
