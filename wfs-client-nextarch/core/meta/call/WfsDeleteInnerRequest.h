#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of remove: the path and whether a directory goes with everything below it.
class WfsDeleteInnerRequest : public WfsHttpRequest {
public:
    WfsDeleteInnerRequest();

    bool isRecursive() const { return getRecursive(); }

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(bool, getRecursive, setRecursive, "recursive", false);
};
