#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoXAttr;

// The request of setXAttr: the path as "src", the flag bits that say how the attribute is set
// (passed through; 0 unless set) and the attribute.
class WfsSetXAttrInnerRequest : public WfsHttpRequest {
public:
    WfsSetXAttrInnerRequest();

    void prepareRequest();
    int32_t getFlag() const { return flag; }
    void setFlag(int32_t v) { flag = v; }
    const std::shared_ptr<WdoXAttr>& getXAttr() const { return xAttr; }
    void setXAttr(std::shared_ptr<WdoXAttr> v) { xAttr = std::move(v); }

private:
    StringPtr srcName;
    StringPtr flagName;
    StringPtr xAttrName;
    int32_t flag = 0;
    std::shared_ptr<WdoXAttr> xAttr;
};
