#include "wfs-client-nextarch/core/meta/call/WfsSnapshotNameRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsSnapshotNameRequest::WfsSnapshotNameRequest(const char* type) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(type);
}
