#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

WfsGetBatchJobResultInnerRequest::WfsGetBatchJobResultInnerRequest()
    : jobTypeName(std::make_shared<std::string>("jobType")),
      jobIdName(std::make_shared<std::string>("jobId")),
      continuationTokenName(std::make_shared<std::string>("continuationToken")),
      jobId(std::make_shared<std::string>()),
      continuationToken(std::make_shared<std::string>()) {
    addQueryParam(NS_DFS, std::make_shared<std::string>());
    requestType = std::make_shared<std::string>(WfsConstant::REQUEST_TYPE_GET_BATCH_JOB_RESULT);
}

void WfsGetBatchJobResultInnerRequest::prepareRequest() {
    initRequestXml(requestType);
    const auto& xml = getRequestXml();
    const char* name = EnumNameWfsBatchJobType(jobType);
    xml->addRequestParameter(jobTypeName, std::make_shared<std::string>(name != nullptr ? name : ""));
    xml->addRequestParameter(jobIdName, jobId);
    xml->addRequestParameter(continuationTokenName, continuationToken);
    setBody(xml->getXmlString());
}
