#include "wfs-client-nextarch/core/meta/response/WfsGetAclStatusInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoAclStatus.h"

std::shared_ptr<WfsStatus> WfsGetAclStatusInnerResponse::parseXml() {
    const auto& xml = getResponseXml();
    return xml->getAclStatus(xml->getResponseNode(), "result", result);
}
