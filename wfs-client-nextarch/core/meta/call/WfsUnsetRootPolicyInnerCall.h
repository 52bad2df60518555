#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnsetRootPolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsUnsetRootPolicyInnerResponse.h"

class WfsStoreHandleCtx;

// Removes the root policy of the file-system root a URL names (unsetRootPolicy). The root path
// is checked like a path and must not be missing or empty.
class WfsUnsetRootPolicyInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsUnsetRootPolicyInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setRootPath(const std::shared_ptr<std::string>& rootPath) { request->setRootPath(rootPath); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsUnsetRootPolicyInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsUnsetRootPolicyInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsUnsetRootPolicyInnerRequest> request;
    std::shared_ptr<WfsUnsetRootPolicyInnerResponse> response;
};
