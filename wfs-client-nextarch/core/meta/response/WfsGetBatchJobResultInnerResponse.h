#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-client-nextarch/core/meta/call/WfsBatchJobType.h"

class WdoBatchJobResult;

// The answer of getBatchJobResult, read with the layout of the job's kind (given before the
// read). The result is replaced only by a record read in full; a kind outside the table is
// refused (30004 "Unsupported job type: <n>").
class WfsGetBatchJobResultInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    WfsBatchJobType getJobType() const { return jobType; }
    void innerSetJobType(WfsBatchJobType v) { jobType = v; }
    const std::shared_ptr<WdoBatchJobResult>& getResult() const { return result; }
    void setResult(std::shared_ptr<WdoBatchJobResult> v) { result = std::move(v); }

private:
    WfsBatchJobType jobType = static_cast<WfsBatchJobType>(-1);
    std::shared_ptr<WdoBatchJobResult> result;
};
