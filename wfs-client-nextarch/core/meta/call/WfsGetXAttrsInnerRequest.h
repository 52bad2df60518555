#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WdoXAttr;

// The request of getXAttrs: "src" (percent-encoded) and the wanted attributes ("xAttrs",
// left out when there are none). The list is the caller's, not a copy.
class WfsGetXAttrsInnerRequest : public WfsHttpRequest {
public:
    using XAttrList = std::vector<std::shared_ptr<WdoXAttr>>;

    WfsGetXAttrsInnerRequest();

    WFS_REQUEST_PATH("src");
    WFS_REQUEST_PARAMETER(std::shared_ptr<XAttrList>, getXAttrs, setXAttrs, "xAttrs");
};
