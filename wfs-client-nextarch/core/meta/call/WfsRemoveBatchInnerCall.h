#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRemoveBatchInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRemoveBatchInnerResponse.h"

class WfsStoreHandleCtx;

// Hands the service a batch job of removes (removeBatch). Every task's path is checked and sent in
// its standard form; one task with a missing, empty or invalid path stops the call before
// anything is sent.
class WfsRemoveBatchInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRemoveBatchInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void addTask(std::shared_ptr<std::string> path, bool recursive) { request->addTask(std::move(path), recursive); }
    void setRequestToken(std::shared_ptr<std::string> token) { request->setRequestToken(std::move(token)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRemoveBatchInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRemoveBatchInnerResponse>& getResponse() const { return response; }
    const std::shared_ptr<WdoRemoveBatchResult>& getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsRemoveBatchInnerRequest> request;
    std::shared_ptr<WfsRemoveBatchInnerResponse> response;
};
