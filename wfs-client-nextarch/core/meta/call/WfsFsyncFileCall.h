/*
 * Declares the call that reports a written file's last block length. The setters write straight
 * into the request, execute sends it, and the response is then read through getResponse. Request
 * and response belong to the call object, so a second execute uses the same two objects again.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsFsyncFileRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsFsyncFileResponse.h"

class WfsStoreHandleCtx;

// Tells the service how many bytes the last block of a file being written now holds (fsyncFile).
class WfsFsyncFileCall : public WfsHttpBaseCall {
public:
    explicit WfsFsyncFileCall(std::shared_ptr<WfsHttpOptions> options);

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void setFileId(int64_t v) { request->setFileId(v); }
    void setClientName(const std::shared_ptr<std::string>& name) { request->setClientName(name); }
    // Without this call the request keeps its starting value of -1.
    void setLastBlockLength(const int64_t& length) { request->setLastBlockLength(length); }
    // Set the path, file id, client name and length first, since the body is built from them in
    // here.
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    const std::shared_ptr<WfsFsyncFileRequest>& getRequest() const { return request; }
    const std::shared_ptr<WfsFsyncFileResponse>& getResponse() const { return response; }

private:
    std::shared_ptr<WfsFsyncFileRequest> request;
    std::shared_ptr<WfsFsyncFileResponse> response;
};
