#pragma once

#include <memory>
#include <string>

// The fields every batch job reply carries: the job's state and id, and the token of the
// next page of results when the results are truncated.
class WdoBatchJobResult {
public:
    WdoBatchJobResult() = default;
    virtual ~WdoBatchJobResult() = default;

    std::shared_ptr<std::string> state = std::make_shared<std::string>();
    std::shared_ptr<std::string> jobId = std::make_shared<std::string>();
    std::shared_ptr<std::string> nextContinuationToken = std::make_shared<std::string>();
    bool truncated = true;
};
