#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-common-nextarch/core/xml/WfsResponseXml.h"

// The answer of a batch RPC: the job's state, id and continuation, and one detail per task
// (a failed task is a detail with its error, not a failure of the call), read by the
// reader of the result's kind. Missing until an answer is read; a read that fails part-way
// leaves the partly filled record.
template <class Result,
          WfsResponseXml::StatusPtr (WfsResponseXml::*Read)(WfsResponseXml::Node, std::shared_ptr<Result>&)>
class WfsBatchResultResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override {
        const auto& xml = getResponseXml();
        return ((*xml).*Read)(xml->getResponseNode(), result);
    }
    const std::shared_ptr<Result>& getResult() const { return result; }
    void setResult(std::shared_ptr<Result> v) { result = std::move(v); }

private:
    std::shared_ptr<Result> result;
};
