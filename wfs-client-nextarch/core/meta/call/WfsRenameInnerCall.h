#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameInnerRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsRenameInnerResponse.h"

class WfsStoreHandleCtx;

// Moves a file or directory to a new path (rename). Both paths are checked and sent in their
// standard form.
class WfsRenameInnerCall : public WfsHttpBaseCall {
public:
    explicit WfsRenameInnerCall(std::shared_ptr<WfsHttpOptions> options);

    void setSrcPath(std::shared_ptr<std::string> v) { request->setSrcPath(std::move(v)); }
    void setDstPath(std::shared_ptr<std::string> v) { request->setDstPath(std::move(v)); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsRenameInnerRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsRenameInnerResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsRenameInnerRequest> request;
    std::shared_ptr<WfsRenameInnerResponse> response;
};
