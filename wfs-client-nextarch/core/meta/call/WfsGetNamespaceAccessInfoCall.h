#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetNamespaceAccessInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetNamespaceAccessInfoResponse.h"

class WfsStoreHandleCtx;

// Asks the namespace service where the namespace's data lives and how it is reached.
class WfsGetNamespaceAccessInfoCall : public WfsHttpBaseCall {
public:
    explicit WfsGetNamespaceAccessInfoCall(std::shared_ptr<WfsHttpOptions> options);

    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsGetNamespaceAccessInfoResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsGetNamespaceAccessInfoRequest> request;
    std::shared_ptr<WfsGetNamespaceAccessInfoResponse> response;
};
