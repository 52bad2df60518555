/*
 * Sets up the getBatchJobResult request and writes its job type as a name instead of a number.
 */
#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetBatchJobResultInnerRequest::WfsGetBatchJobResultInnerRequest() {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_BATCH_JOB_RESULT);
}

int WfsGetBatchJobResultInnerRequest::AsKindName::add(WfsRequestXml& xml, const StringPtr& name, WfsBatchJobType type) {
    // The lookup gives null for a value outside the kinds, and a std::string must not be built
    // from a null pointer.
    const char* text = EnumNameWfsBatchJobType(type);
    return xml.addRequestParameter(name, std::make_shared<std::string>(text != nullptr ? text : ""));
}
