#include "wfs-client-nextarch/core/meta/call/WfsAclInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"

WfsAclInnerRequest::WfsAclInnerRequest(const char* type) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}
