#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetMigFileInfoResponse.h"

class WfsStoreHandleCtx;

// Reads the migration-info record of a path (getMigFileInfo). A final symbolic link is
// described, not followed.
class WfsGetMigFileInfoCall : public WfsHttpBaseCall {
public:
    explicit WfsGetMigFileInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsGetMigFileInfoResponse>& getResponse() const { return response; }
    // The response's record itself.
    const std::shared_ptr<WdoFileStatus>& getFileStatus() const { return response->getFileStatus(); }

private:
    std::shared_ptr<WfsGetMigFileInfoRequest> request;
    std::shared_ptr<WfsGetMigFileInfoResponse> response;
};
