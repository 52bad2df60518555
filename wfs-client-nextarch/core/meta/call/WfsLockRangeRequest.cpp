#include "wfs-client-nextarch/core/meta/call/WfsLockRangeRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsLockRangeRequest::WfsLockRangeRequest(const char* type) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}
