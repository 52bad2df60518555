#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoFileMetaInfo;

// What the set-meta call applies: the path (with the bucket of the options) and the meta
// info. Never sent itself; it only carries the arguments to the calls that are.
class WfsSetMetaInnerRequest : public WfsHttpRequest {
public:
    WfsSetMetaInnerRequest();

    const std::shared_ptr<WdoFileMetaInfo>& getMetaInfo() const { return metaInfo; }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> v) { metaInfo = std::move(v); }

private:
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};
