#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getNamespaceAccessInfo; it carries no parameters.
class WfsGetNamespaceAccessInfoRequest : public WfsHttpRequest {
public:
    WfsGetNamespaceAccessInfoRequest();
    void prepareRequest();
};
