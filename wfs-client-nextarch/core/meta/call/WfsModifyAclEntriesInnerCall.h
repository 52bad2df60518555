#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsModifyAclEntriesInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsModifyAclEntriesInnerResponse.h"

class WfsStoreHandleCtx;

// Adds entries to the ACL of a path or changes their permission, keeping the others
// (modifyAclEntries).
class WfsModifyAclEntriesInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsModifyAclEntriesInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setAclSpec(std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>> v) { request->setAclSpec(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsModifyAclEntriesInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsModifyAclEntriesInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsModifyAclEntriesInnerRequest> request;
    std::shared_ptr<WfsModifyAclEntriesInnerResponse> response;
};
