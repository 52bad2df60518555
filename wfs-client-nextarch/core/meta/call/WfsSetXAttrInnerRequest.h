#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WdoXAttr;

// The request of setXAttr: the path as "src", the flag bits that say how the attribute is set
// (passed through; 0 unless set) and the attribute.
class WfsSetXAttrInnerRequest : public WfsHttpRequest {
public:
    WfsSetXAttrInnerRequest();

    WFS_REQUEST_PATH("src");
    WFS_REQUEST_PARAMETER(int32_t, getFlag, setFlag, "flag", 0);
    WFS_REQUEST_PARAMETER(std::shared_ptr<WdoXAttr>, getXAttr, setXAttr, "xAttr");
};
