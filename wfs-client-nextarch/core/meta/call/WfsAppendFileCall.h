/*
 * Ties one append request to the response that receives its answer. The setters write straight
 * into the request, so they must come before execute(), which builds and sends it; the answer is
 * then read through getResponse().
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsAppendFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsAppendFileResponse.h"

class WfsStoreHandleCtx;

// Reopens a file for appending and answers its status and, when it has one, its last block
// (appendFile).
class WfsAppendFileCall : public WfsHttpBaseCall {
public:
    explicit WfsAppendFileCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void setFlag(int32_t v) { request->setFlag(v); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsAppendFileRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsAppendFileResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsAppendFileRequest> request;
    // Created in the constructor, so the pointer is set before execute() runs, but it holds no
    // answer until then.
    std::shared_ptr<WfsAppendFileResponse> response;
};
