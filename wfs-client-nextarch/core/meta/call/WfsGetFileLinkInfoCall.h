#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/call/WfsFileStatusCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsGetFileLinkInfoResponse.h"

// The status of a path without following a final symbolic link: what the store context
// walks while it resolves links.
class WfsGetFileLinkInfoCall : public WfsFileStatusCall {
public:
    explicit WfsGetFileLinkInfoCall(std::shared_ptr<WfsHttpOptions> options)
        : WfsFileStatusCall(std::move(options), std::make_shared<WfsGetFileLinkInfoRequest>(),
                            std::make_shared<WfsGetFileLinkInfoResponse>()) {}

    std::shared_ptr<WfsGetFileLinkInfoResponse> getResponse() const {
        return std::static_pointer_cast<WfsGetFileLinkInfoResponse>(response);
    }
};
