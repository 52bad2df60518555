#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of an RPC whose one parameter is a path (percent-encoded, left out when
// empty): "path" unless named otherwise, on the sub-resource "dfs" unless it is an
// administrative RPC ("dfsadmin"). The request type names the RPC in the body and, unless
// a derived request says otherwise, in the request-type header and the time-out choice.
class WfsPathStatusRequest : public WfsHttpRequest {
public:
    explicit WfsPathStatusRequest(const char* type, const char* pathName = "path", bool admin = false);

private:
    WfsRequestOwnParameter<WfsParameterAsPath, &WfsHttpRequest::getPath> pathParameter_;
};
