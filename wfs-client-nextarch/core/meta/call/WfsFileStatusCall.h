#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpBaseCall.h"

class WfsPathStatusRequest;
class WfsFileStatusResponse;
class WfsStoreHandleCtx;

// The common part of the three calls that read the status of one path (getFileInfo,
// getFileInfoExt, getFileLinkInfo): they differ only in the request type and the words of
// their log lines, which are the request type.
class WfsFileStatusCall : public WfsHttpBaseCall {
public:
    void setPath(const std::shared_ptr<std::string>& path);
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);

protected:
    WfsFileStatusCall(std::shared_ptr<WfsHttpOptions> options, std::shared_ptr<WfsPathStatusRequest> request,
                      std::shared_ptr<WfsFileStatusResponse> response);
    ~WfsFileStatusCall() override;

    std::shared_ptr<WfsPathStatusRequest> request;
    std::shared_ptr<WfsFileStatusResponse> response;
    // The path as the caller gave it; the request sends its standard form.
    std::shared_ptr<std::string> callerPath;
};
