#pragma once

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

// The request of getNamespaceAccessInfo: no parameters unless a node info is set.
class WfsGetNamespaceAccessInfoRequest : public WfsHttpRequest {
public:
    WfsGetNamespaceAccessInfoRequest();

    WFS_REQUEST_PARAMETER(StringPtr, getNodeInfo, setNodeInfo, "nodeInfo");
};
