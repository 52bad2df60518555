#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsGetBatchJobResultInnerRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetBatchJobResultInnerResponse.h"

// Fetches (a further part of) the result of a batch job (getBatchJobResult); the result is
// a record of the job's kind. A job type outside the table is refused before anything is
// sent (30004 "Unsupported job type: <n>").
class WfsGetBatchJobResultInnerCall
    : public WfsInnerCallOf<WfsGetBatchJobResultInnerRequest, WfsGetBatchJobResultInnerResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setJobType(WfsBatchJobType type) { request->setJobType(type); }
    void setJobId(const std::shared_ptr<std::string>& id) { request->setJobId(id); }
    void setContinuationToken(const std::shared_ptr<std::string>& token) { request->setContinuationToken(token); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    std::shared_ptr<WdoBatchJobResult> getResult() const { return response->getResult(); }
};
