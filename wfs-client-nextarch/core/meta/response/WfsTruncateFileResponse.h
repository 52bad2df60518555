#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of truncateFile: the required booleans "result" and "truncateResult", read in
// that order; one that was not read stays false.
class WfsTruncateFileResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    bool getResult() const { return result; }
    void setResult(bool v) { result = v; }
    bool getTruncateResult() const { return truncateResult; }
    void setTruncateResult(bool v) { truncateResult = v; }

private:
    bool result = false;
    bool truncateResult = false;
};
