#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of unsetStoragePolicy: the path.
class WfsUnsetStoragePolicyInnerRequest : public WfsHttpRequest {
public:
    WfsUnsetStoragePolicyInnerRequest();

    WFS_REQUEST_PATH("path");
};
