#pragma once

#include "wirax-store/core/http/WdoHttpResponse.h"

// The response of a security-token service request; the action responses read its body.
class WdoAuthStsHttpResponse : public WdoHttpResponse {
public:
    WdoAuthStsHttpResponse() = default;
    ~WdoAuthStsHttpResponse() override = default;
};
