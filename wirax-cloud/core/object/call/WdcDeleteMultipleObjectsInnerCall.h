#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcDeleteMultipleObjectsInnerRequest;
class WdcDeleteMultipleObjectsInnerResponse;
class WdcStoreHandleCtx;
class WdoObjectSummary;

// Deletes a list of objects of one bucket in one exchange, either dialect. An empty list
// sends nothing; a list with an absent entry is refused (4120) before sending. Every
// object the store left in place, whether named by an Error entry or, when the answer is
// not quiet, missing from its Deleted entries, is reported: getFailedObjects lists them and
// the handle context fails with 3005 naming them. An answer that is not XML fails too.
// One thread; one execution.
class WdcDeleteMultipleObjectsInnerCall : public WdcObjectHttpBaseCall {
public:
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;

    explicit WdcDeleteMultipleObjectsInnerCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcDeleteMultipleObjectsInnerCall() override;

    void setBucket(StringPtr bucket);
    void setObjects(std::shared_ptr<SummaryList> objects);
    void setDeleteVersions(bool deleteVersions);
    void setQuiet(bool quiet);
    // Passed on only when non-empty.
    void setEncodingType(StringPtr encodingType);

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    const std::shared_ptr<WdcDeleteMultipleObjectsInnerResponse>& getResponse() const { return response; }
    // The requested objects that are still in place after a successful exchange.
    const std::shared_ptr<SummaryList>& getFailedObjects() const { return failedObjects; }

private:
    std::shared_ptr<WdcDeleteMultipleObjectsInnerRequest> request;
    std::shared_ptr<WdcDeleteMultipleObjectsInnerResponse> response;
    std::shared_ptr<SummaryList> failedObjects;
};
