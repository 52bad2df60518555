#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WdoXAttr;

// The request of removeXAttr: the path as "src" and the attribute as the caller gives it.
class WfsRemoveXAttrInnerRequest : public WfsHttpRequest {
public:
    WfsRemoveXAttrInnerRequest();

    WFS_REQUEST_PATH("src");
    WFS_REQUEST_PARAMETER(std::shared_ptr<WdoXAttr>, getXAttr, setXAttr, "xAttr");
};
