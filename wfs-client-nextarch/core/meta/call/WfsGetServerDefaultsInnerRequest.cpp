#include "wfs-client-nextarch/core/meta/call/WfsGetServerDefaultsInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"

WfsGetServerDefaultsInnerRequest::WfsGetServerDefaultsInnerRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_SERVER_DEFAULTS);
}
