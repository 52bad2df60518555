#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"

WfsPathStatusRequest::WfsPathStatusRequest(const char* type, const char* pathName, bool admin)
    : pathParameter_(*this, pathName) {
    addQueryParam(admin ? NS_ADMIN : NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
    bodyType = requestType;
}
