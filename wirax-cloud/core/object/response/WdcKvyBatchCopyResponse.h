#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoBatchCopySummary;

// The answer of a Kvy batch copy: the pairs copied (with the new ETag, unquoted) and the
// pairs that failed (with the store's error status). Both lists stay absent until a body
// has been read; parseXml is false when the body is not XML.
class WdcKvyBatchCopyResponse : public WdcObjectHttpResponse {
public:
    using SummaryList = std::vector<std::shared_ptr<WdoBatchCopySummary>>;

    bool parseXml(std::string& body);

    const std::shared_ptr<SummaryList>& getCopySuccessResult() const { return copySuccessResult; }
    const std::shared_ptr<SummaryList>& getCopyFailedResult() const { return copyFailedResult; }

private:
    std::shared_ptr<SummaryList> copySuccessResult;
    std::shared_ptr<SummaryList> copyFailedResult;
};
