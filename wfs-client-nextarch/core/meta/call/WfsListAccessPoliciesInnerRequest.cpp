#include "wfs-client-nextarch/core/meta/call/WfsListAccessPoliciesInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

WfsListAccessPoliciesInnerRequest::WfsListAccessPoliciesInnerRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_LIST_ACCESS_POLICIES);
}
