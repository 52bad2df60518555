#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of rename: the source and the destination path, both percent-encoded; nothing else
// travels.
class WfsRenameInnerRequest : public WfsHttpRequest {
public:
    WfsRenameInnerRequest();

    WFS_REQUEST_PATH_PARAMETER(getSrcPath, setSrcPath, "source");
    WFS_REQUEST_PATH_PARAMETER(getDstPath, setDstPath, "destination");
};
