#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSnapshotDiffInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSnapshotDiffInnerResponse.h"

class WfsStoreHandleCtx;

// Reads the differences between two snapshots of a directory (snapshotDiff).
class WfsSnapshotDiffInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSnapshotDiffInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setFromSnapshot(std::shared_ptr<std::string> v) { request->setFromSnapshot(std::move(v)); }
    void setToSnapshot(std::shared_ptr<std::string> v) { request->setToSnapshot(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSnapshotDiffInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSnapshotDiffInnerResponse>& getResponse() const { return response; }
    // The report, missing when the answer carried none; its paths are percent-decoded.
    const std::shared_ptr<WdoSnapshotDiffReport>& getDiffReport() const { return response->getDiffReport(); }
    const std::shared_ptr<std::string>& getFromSnapshot() const { return response->getFromSnapshot(); }
    const std::shared_ptr<std::string>& getToSnapshot() const { return response->getToSnapshot(); }

private:
    std::shared_ptr<WfsSnapshotDiffInnerRequest> request;
    std::shared_ptr<WfsSnapshotDiffInnerResponse> response;
};
