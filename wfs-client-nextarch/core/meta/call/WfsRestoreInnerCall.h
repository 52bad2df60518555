#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRestoreInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRestoreInnerResponse.h"

class WfsStoreHandleCtx;

// Restores the archived data of a path for a number of days (restore).
class WfsRestoreInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRestoreInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setDays(int32_t v) { request->setDays(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRestoreInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRestoreInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsRestoreInnerRequest> request;
    std::shared_ptr<WfsRestoreInnerResponse> response;
};
