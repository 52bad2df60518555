#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getNamespaceAccessInfo: no parameters unless a node info is set.
class WfsGetNamespaceAccessInfoRequest : public WfsHttpRequest {
public:
    WfsGetNamespaceAccessInfoRequest();

    void prepareRequest();
    const StringPtr& getNodeInfo() const { return nodeInfo; }
    void setNodeInfo(StringPtr info) { nodeInfo = std::move(info); }

private:
    StringPtr nodeInfoName;
    StringPtr nodeInfo;
};
