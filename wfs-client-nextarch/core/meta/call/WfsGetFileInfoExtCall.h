#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/call/WfsFileStatusCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoExtRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileInfoExtResponse.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"

// The status of a path with its extended information, as the tool reads it.
class WfsGetFileInfoExtCall : public WfsFileStatusCall {
public:
    explicit WfsGetFileInfoExtCall(std::shared_ptr<WfsHttpOptions> options)
        : WfsFileStatusCall(std::move(options), std::make_shared<WfsGetFileInfoExtRequest>(),
                            std::make_shared<WfsGetFileInfoExtResponse>()) {}

    std::shared_ptr<WfsGetFileInfoExtResponse> getResponse() const {
        return std::static_pointer_cast<WfsGetFileInfoExtResponse>(response);
    }
    // The response's record with its path set to the path exactly as the caller gave it
    // (every holder of the record sees that path afterwards).
    std::shared_ptr<WfsFileStatus> getFileStatus() const {
        response->getFileStatus()->setPath(callerPath);
        return response->getFileStatus();
    }
};
