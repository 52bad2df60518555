#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameSnapshotInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRenameSnapshotInnerResponse.h"

class WfsStoreHandleCtx;

// Renames a snapshot of a directory (renameSnapshot).
class WfsRenameSnapshotInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRenameSnapshotInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setSrcSnapshotName(std::shared_ptr<std::string> v) { request->setSrcSnapshotName(std::move(v)); }
    void setDstSnapshotName(std::shared_ptr<std::string> v) { request->setDstSnapshotName(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRenameSnapshotInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRenameSnapshotInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRenameSnapshotInnerRequest> request;
    std::shared_ptr<WfsRenameSnapshotInnerResponse> response;
};
