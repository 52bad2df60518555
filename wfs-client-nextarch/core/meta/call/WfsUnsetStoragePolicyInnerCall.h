#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsUnsetStoragePolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsUnsetStoragePolicyInnerResponse.h"

class WfsStoreHandleCtx;

// Removes the storage policy set on a path (unsetStoragePolicy).
class WfsUnsetStoragePolicyInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsUnsetStoragePolicyInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsUnsetStoragePolicyInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsUnsetStoragePolicyInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsUnsetStoragePolicyInnerRequest> request;
    std::shared_ptr<WfsUnsetStoragePolicyInnerResponse> response;
};
