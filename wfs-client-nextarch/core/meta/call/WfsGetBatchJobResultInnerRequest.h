#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsBatchJobType.h"

// The request of getBatchJobResult: "jobType" (the kind's name), "jobId" and
// "continuationToken" (each left out when empty). A job type that was never set is none of
// the kinds, so the call refuses it.
class WfsGetBatchJobResultInnerRequest : public WfsHttpRequest {
public:
    WfsGetBatchJobResultInnerRequest();

    // The caller's job type must be a known one (the call checks it before this runs).
    void prepareRequest();
    WfsBatchJobType getJobType() const { return jobType; }
    void setJobType(WfsBatchJobType v) { jobType = v; }
    const StringPtr& getJobId() const { return jobId; }
    void setJobId(StringPtr v) { jobId = std::move(v); }
    const StringPtr& getContinuationToken() const { return continuationToken; }
    void setContinuationToken(StringPtr v) { continuationToken = std::move(v); }

private:
    StringPtr jobTypeName;
    StringPtr jobIdName;
    StringPtr continuationTokenName;
    WfsBatchJobType jobType = static_cast<WfsBatchJobType>(-1);
    StringPtr jobId;
    StringPtr continuationToken;
};
