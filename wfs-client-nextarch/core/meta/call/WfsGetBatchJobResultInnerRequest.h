#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wfs-client-nextarch/core/meta/call/WfsBatchJobType.h"

// The request of getBatchJobResult: "jobType" (the kind's name), "jobId" and
// "continuationToken" (each left out when empty). A job type that was never set is none of
// the kinds, so the call refuses it.
class WfsGetBatchJobResultInnerRequest : public WfsHttpRequest {
public:
    WfsGetBatchJobResultInnerRequest();

private:
    // The kind's name; the empty text (left out) for a value that is none of the kinds.
    struct AsKindName {
        static int add(WfsRequestXml& xml, const StringPtr& name, WfsBatchJobType type);
    };

    WFS_REQUEST_PARAMETER_AS(AsKindName, WfsBatchJobType, getJobType, setJobType, "jobType",
                             static_cast<WfsBatchJobType>(-1));
    WFS_REQUEST_PARAMETER(StringPtr, getJobId, setJobId, "jobId", std::make_shared<std::string>());
    WFS_REQUEST_PARAMETER(StringPtr, getContinuationToken, setContinuationToken, "continuationToken",
                          std::make_shared<std::string>());
};
