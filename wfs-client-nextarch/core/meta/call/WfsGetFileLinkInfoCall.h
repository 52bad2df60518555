#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileLinkInfoResponse.h"

class WfsStoreHandleCtx;

// The status of a path without following a final symbolic link.
class WfsGetFileLinkInfoCall : public WfsHttpBaseCall {
public:
    explicit WfsGetFileLinkInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(std::shared_ptr<std::string> path) { request->setPath(std::move(path)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsGetFileLinkInfoResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsGetFileLinkInfoRequest> request;
    std::shared_ptr<WfsGetFileLinkInfoResponse> response;
};
