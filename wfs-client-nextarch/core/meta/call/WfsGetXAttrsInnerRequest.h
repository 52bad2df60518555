#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WdoXAttr;

// The request of getXAttrs: "src" (percent-encoded) and the wanted attributes ("xAttrs",
// left out when there are none). The list is the caller's, not a copy.
class WfsGetXAttrsInnerRequest : public WfsHttpRequest {
public:
    using XAttrList = std::vector<std::shared_ptr<WdoXAttr>>;

    WfsGetXAttrsInnerRequest();

    void prepareRequest();
    const std::shared_ptr<XAttrList>& getXAttrs() const { return xAttrs; }
    void setXAttrs(std::shared_ptr<XAttrList> v) { xAttrs = std::move(v); }

private:
    StringPtr srcName;
    StringPtr xAttrsName;
    std::shared_ptr<XAttrList> xAttrs;
};
