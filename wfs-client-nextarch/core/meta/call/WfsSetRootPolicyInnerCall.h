#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetRootPolicyInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetRootPolicyInnerResponse.h"

class WfsStoreHandleCtx;

// Sets the root policy of the file-system root a URL names (setRootPolicy). A root path that
// is not a valid URL of a root is refused before anything is sent.
class WfsSetRootPolicyInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetRootPolicyInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setRootPath(const std::shared_ptr<std::string>& rootPath) { request->setRootPath(rootPath); }
    // True for a valid URL whose path is exactly "/".
    static bool isRootPath(const char* text);
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetRootPolicyInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetRootPolicyInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetRootPolicyInnerRequest> request;
    std::shared_ptr<WfsSetRootPolicyInnerResponse> response;
};
