#include "wfs-client-nextarch/core/meta/response/WfsListAccessPoliciesInnerResponse.h"

#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"
#include "wirax-store/core/WdoAccessPolicy.h"

std::shared_ptr<WfsStatus> WfsListAccessPoliciesInnerResponse::parseXml() {
    policies = std::make_shared<PolicyList>();
    const auto& xml = getResponseXml();
    return xml->getAccessPolicies(xml->getResponseNode(), policies);
}
