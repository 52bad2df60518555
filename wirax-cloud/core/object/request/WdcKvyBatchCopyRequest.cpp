#include "wirax-cloud/core/object/request/WdcKvyBatchCopyRequest.h"

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"

WdcKvyBatchCopyRequest::WdcKvyBatchCopyRequest()
    : copySubResource(std::make_shared<std::string>("copy")),
      formContentType(std::make_shared<std::string>("application/x-www-form-urlencoded")) {
    setMethod(POST);
    addQueryParam(copySubResource, std::make_shared<std::string>());
    setHeader(KVY_CONTENT_TYPE, formContentType);
    setObjectType(WDC_OBJECT_TYPE_KVY);
}

void WdcKvyBatchCopyRequest::prepareRequest() {
    auto body = WdcKvyUtils::buildBatchCopyObjectsXml(objectPair ? objectPair : std::make_shared<WdoStringPairMap>());
    setHeader(KVY_CONTENT_MD5, WdcKvyUtils::contentMd5(body));
    setBody(body);
}
