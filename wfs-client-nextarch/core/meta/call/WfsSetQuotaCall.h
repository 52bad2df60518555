/*
 * Declares the call object for setQuota. The setters fill the request, execute sends it, and the
 * response receives the answer. A quota or type that is not set stays at the request's default, so
 * the caller sets only what it means to pass.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetQuotaResponse.h"

class WfsStoreHandleCtx;

// Sets the quotas of one path (setQuota, administrative). A missing or empty path is refused
// before anything is sent.
class WfsSetQuotaCall : public WfsHttpBaseCall {
public:
    explicit WfsSetQuotaCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setNameSpace(int64_t v) { request->setNameSpace(v); }
    void setStorageSpace(int64_t v) { request->setStorageSpace(v); }
    void setStorageType(int32_t v) { request->setStorageType(v); }
    // Failures, including a refused path, are reported through the handle's status, as the method
    // returns nothing.
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetQuotaRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetQuotaResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetQuotaRequest> request;
    std::shared_ptr<WfsSetQuotaResponse> response;
};
