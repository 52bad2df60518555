#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsDeleteInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsDeleteInnerResponse.h"

class WfsStoreHandleCtx;

// Removes a path (remove). A missing or empty path is refused before anything is sent.
class WfsDeleteInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsDeleteInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setRecursive(bool v) { request->setRecursive(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsDeleteInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsDeleteInnerResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsDeleteInnerRequest> request;
    std::shared_ptr<WfsDeleteInnerResponse> response;
};
