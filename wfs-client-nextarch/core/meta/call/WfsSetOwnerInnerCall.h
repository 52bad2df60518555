/*
 * Declares the call object for setOwner. User, group and path are stored in the request by the
 * setters, execute sends them, and the answer is kept in the response. The setters must run before
 * execute, and the result is worth reading only after it.
 */
#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetOwnerInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsSetOwnerInnerResponse.h"

class WfsStoreHandleCtx;

// Changes the owning user and group of a path (setOwner).
class WfsSetOwnerInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsSetOwnerInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setUser(std::shared_ptr<std::string> v) { request->setUser(std::move(v)); }
    void setGroup(std::shared_ptr<std::string> v) { request->setGroup(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsSetOwnerInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsSetOwnerInnerResponse>& getResponse() const { return response; }
    // Reads the response object made in the constructor, so it can be called before execute but
    // then says nothing about the RPC; check the handle's status as well.
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsSetOwnerInnerRequest> request;
    std::shared_ptr<WfsSetOwnerInnerResponse> response;
};
