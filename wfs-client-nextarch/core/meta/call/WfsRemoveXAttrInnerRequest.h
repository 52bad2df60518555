#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoXAttr;

// The request of removeXAttr: the path as "src" and the attribute as the caller gives it.
class WfsRemoveXAttrInnerRequest : public WfsHttpRequest {
public:
    WfsRemoveXAttrInnerRequest();

    void prepareRequest();
    const std::shared_ptr<WdoXAttr>& getXAttr() const { return xAttr; }
    void setXAttr(std::shared_ptr<WdoXAttr> v) { xAttr = std::move(v); }

private:
    StringPtr srcName;
    StringPtr xAttrName;
    std::shared_ptr<WdoXAttr> xAttr;
};
