#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getServerDefaults: no path, no parameter.
class WfsGetServerDefaultsInnerRequest : public WfsHttpRequest {
public:
    WfsGetServerDefaultsInnerRequest();
};
