#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoXAttr.h"

WfsCreateMigFileInfoRequest::WfsCreateMigFileInfoRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_CREATE_MIG_FILE);
}
