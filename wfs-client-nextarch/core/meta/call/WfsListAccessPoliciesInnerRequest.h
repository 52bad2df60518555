#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of listAccessPolicies: no path, no parameter.
class WfsListAccessPoliciesInnerRequest : public WfsHttpRequest {
public:
    WfsListAccessPoliciesInnerRequest();
};
