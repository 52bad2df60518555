#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of an RPC whose one parameter is the path ("path", percent-encoded) and
// whose answer is one file status. The request type names the RPC.
class WfsPathStatusRequest : public WfsHttpRequest {
public:
    explicit WfsPathStatusRequest(const char* type);

    void prepareRequest();

private:
    StringPtr pathName;
};
