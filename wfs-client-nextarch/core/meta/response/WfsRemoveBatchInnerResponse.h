#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wirax-store/core/WdoBatchJobResults.h"

// The answer of removeBatch: the job's state, id and continuation, and one outcome per task the
// service reports (a failed task is an outcome, not a failure of the call). Missing until an
// answer is read; a read that fails part-way may leave a partly filled record.
class WfsRemoveBatchInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WdoRemoveBatchResult>& getResult() const { return result; }
    void setResult(std::shared_ptr<WdoRemoveBatchResult> v) { result = std::move(v); }

private:
    std::shared_ptr<WdoRemoveBatchResult> result;
};
