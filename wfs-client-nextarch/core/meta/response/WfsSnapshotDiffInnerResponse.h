#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoSnapshotDiffReport;

// The answer of snapshotDiff: the diff report under "result" (missing when the answer has
// none, which is still a success). The two names are not read from the answer.
class WfsSnapshotDiffInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    const std::shared_ptr<WdoSnapshotDiffReport>& getDiffReport() const { return report; }
    void setDiffReport(std::shared_ptr<WdoSnapshotDiffReport> v) { report = std::move(v); }
    const StringPtr& getFromSnapshot() const { return fromSnapshot; }
    void setFromSnapShot(StringPtr v) { fromSnapshot = std::move(v); }
    const StringPtr& getToSnapshot() const { return toSnapshot; }
    void setToSnapShot(StringPtr v) { toSnapshot = std::move(v); }

private:
    StringPtr fromSnapshot;
    StringPtr toSnapshot;
    std::shared_ptr<WdoSnapshotDiffReport> report;
};
