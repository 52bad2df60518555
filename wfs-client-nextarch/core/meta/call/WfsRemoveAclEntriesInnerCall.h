#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveAclEntriesInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRemoveAclEntriesInnerResponse.h"

class WfsStoreHandleCtx;

// Removes the given entries from the ACL of a path (removeAclEntries).
class WfsRemoveAclEntriesInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRemoveAclEntriesInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setAclSpec(std::shared_ptr<std::vector<std::shared_ptr<WdoAclEntry>>> v) { request->setAclSpec(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRemoveAclEntriesInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRemoveAclEntriesInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRemoveAclEntriesInnerRequest> request;
    std::shared_ptr<WfsRemoveAclEntriesInnerResponse> response;
};
