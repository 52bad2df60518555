#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoRequest.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetFileLinkInfoRequest::WfsGetFileLinkInfoRequest() {
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_FILE_LINK_INFO);
    addQueryParam(std::make_shared<std::string>("dfs"), std::make_shared<std::string>());
}

void WfsGetFileLinkInfoRequest::prepareRequest() {
    initRequestXml(requestType);
    getRequestXml()->addRequestParameter(std::make_shared<std::string>("path"), encodePath(getPath()));
    setBody(getRequestXml()->getXmlString());
}
