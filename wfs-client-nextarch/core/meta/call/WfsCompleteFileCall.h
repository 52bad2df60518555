/*
 * Pairs the completeFile request with its response for one attempt to close a file. Path, client
 * name, file id and last block go into the request and must be set before execute().
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsCompleteFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsCompleteFileResponse.h"

class WfsStoreHandleCtx;

// Closes a file after its last block (completeFile); a false result with an OK status means the
// file is not complete yet.
class WfsCompleteFileCall : public WfsHttpBaseCall {
public:
    explicit WfsCompleteFileCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    void setFileId(int64_t v) { request->setFileId(v); }
    void setBlock(const std::shared_ptr<WfsExtendedBlock>& block) { request->setBlock(block); }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsCompleteFileRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsCompleteFileResponse>& getResponse() const { return response; }
    // Meaningful only after execute(), and only together with the status in the handle: false
    // alone does not tell an unfinished file from a failed call.
    bool getResult() const { return response->getResult(); }

private:
    std::shared_ptr<WfsCompleteFileRequest> request;
    std::shared_ptr<WfsCompleteFileResponse> response;
};
