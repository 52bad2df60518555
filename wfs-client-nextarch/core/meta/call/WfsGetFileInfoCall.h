#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/call/WfsFileStatusCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileInfoResponse.h"

// The status of a path; a symbolic link anywhere in it is the service's unresolved-path
// error, which the caller resolves.
class WfsGetFileInfoCall : public WfsFileStatusCall {
public:
    explicit WfsGetFileInfoCall(std::shared_ptr<WfsHttpOptions> options)
        : WfsFileStatusCall(std::move(options), std::make_shared<WfsGetFileInfoRequest>(),
                            std::make_shared<WfsGetFileInfoResponse>()) {}

    std::shared_ptr<WfsGetFileInfoResponse> getResponse() const {
        return std::static_pointer_cast<WfsGetFileInfoResponse>(response);
    }
};
