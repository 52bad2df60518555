#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameBatchInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRenameBatchInnerResponse.h"

class WfsStoreHandleCtx;

// Hands the service a batch job of renames (renameBatch). Every task's path is checked and sent in
// its standard form; one task with a missing, empty or invalid path stops the call before
// anything is sent.
class WfsRenameBatchInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRenameBatchInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void addTask(std::shared_ptr<std::string> srcPath, std::shared_ptr<std::string> dstPath) {
        request->addTask(std::move(srcPath), std::move(dstPath));
    }
    void setRequestToken(std::shared_ptr<std::string> token) { request->setRequestToken(std::move(token)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRenameBatchInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRenameBatchInnerResponse>& getResponse() const { return response; }
    const std::shared_ptr<WdoRenameBatchResult>& getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsRenameBatchInnerRequest> request;
    std::shared_ptr<WfsRenameBatchInnerResponse> response;
};
