#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetTimesInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetTimesInnerResponse.h"

class WfsStoreHandleCtx;

// Changes the access and modification time of a path (setTimes).
class WfsSetTimesInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetTimesInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setAtime(int64_t v) { request->setAtime(v); }
    void setMtime(int64_t v) { request->setMtime(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetTimesInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetTimesInnerResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsSetTimesInnerRequest> request;
    std::shared_ptr<WfsSetTimesInnerResponse> response;
};
