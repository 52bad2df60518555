#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveDefaultAclInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRemoveDefaultAclInnerResponse.h"

class WfsStoreHandleCtx;

// Removes the default entries of the ACL of a path (removeDefaultAcl).
class WfsRemoveDefaultAclInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRemoveDefaultAclInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRemoveDefaultAclInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRemoveDefaultAclInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRemoveDefaultAclInnerRequest> request;
    std::shared_ptr<WfsRemoveDefaultAclInnerResponse> response;
};
