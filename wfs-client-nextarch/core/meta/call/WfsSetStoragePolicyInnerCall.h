#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetStoragePolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetStoragePolicyInnerResponse.h"

class WfsStoreHandleCtx;

// Gives a path a storage policy (setStoragePolicy). The root and an id the service does not define
// are refused before anything is sent.
class WfsSetStoragePolicyInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetStoragePolicyInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setStoragePolicy(int8_t v) { request->setStoragePolicy(v); }
    void setStoragePolicyOptions(std::shared_ptr<WfsStoragePolicyInfo> v) {
        request->setStoragePolicyOptions(std::move(v));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetStoragePolicyInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetStoragePolicyInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetStoragePolicyInnerRequest> request;
    std::shared_ptr<WfsSetStoragePolicyInnerResponse> response;
};
