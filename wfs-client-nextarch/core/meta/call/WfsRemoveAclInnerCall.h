#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRemoveAclInnerResponse.h"

class WfsStoreHandleCtx;

// Removes every ACL entry of a path but the base entries (removeAcl).
class WfsRemoveAclInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRemoveAclInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRemoveAclInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRemoveAclInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRemoveAclInnerRequest> request;
    std::shared_ptr<WfsRemoveAclInnerResponse> response;
};
