#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetAclInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetAclInnerResponse.h"

class WfsStoreHandleCtx;

// Replaces the ACL of a path by the given entries (setAcl). An empty ACL text is refused
// before anything is sent: it would clear the ACL.
class WfsSetAclInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetAclInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setAclSpec(std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>> v) { request->setAclSpec(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetAclInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetAclInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetAclInnerRequest> request;
    std::shared_ptr<WfsSetAclInnerResponse> response;
};
