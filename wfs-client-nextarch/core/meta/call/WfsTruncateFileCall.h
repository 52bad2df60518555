#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsTruncateFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsTruncateFileResponse.h"

class WfsStoreHandleCtx;

// Cuts a file to a new length (truncateFile); a length never set or negative is refused before
// anything is sent.
class WfsTruncateFileCall : public WfsHttpBaseCall {
public:
    explicit WfsTruncateFileCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setSize(int64_t v) { request->setSize(v); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsTruncateFileRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsTruncateFileResponse>& getResponse() const { return response; }
    bool getResult() const { return response->getResult(); }
    bool getTruncateResult() const { return response->getTruncateResult(); }

private:
    std::shared_ptr<WfsTruncateFileRequest> request;
    std::shared_ptr<WfsTruncateFileResponse> response;
};
