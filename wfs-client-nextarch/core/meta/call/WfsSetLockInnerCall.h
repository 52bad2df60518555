/*
 * Declares the call object for setLock. The setters write straight into one request object,
 * execute sends what that request holds at that time, and the outcome is read from the response
 * and from the handle's status. The setters therefore have to come before execute.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetLockInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetLockInnerResponse.h"

class WfsStoreHandleCtx;

// Sets a lock on a byte range of one file for a process of a lock owner (setLock).
class WfsSetLockInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetLockInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setOffset(int64_t v) { request->setOffset(v); }
    void setLength(int64_t v) { request->setLength(v); }
    void setPid(int64_t v) { request->setPid(v); }
    void setOwner(uint64_t v) { request->setOwner(v); }
    void setType(int16_t v) { request->setType(v); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    // The reference is to the member itself, so it must not outlive this call object; copy the
    // shared_ptr to keep the request longer.
    const std::shared_ptr<WfsSetLockInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetLockInnerResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsSetLockInnerRequest> request;
    std::shared_ptr<WfsSetLockInnerResponse> response;
};
