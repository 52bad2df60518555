#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of unsetStoragePolicy: the path.
class WfsUnsetStoragePolicyInnerRequest : public WfsHttpRequest {
public:
    WfsUnsetStoragePolicyInnerRequest();

    void prepareRequest();

private:
    StringPtr pathName;
};
