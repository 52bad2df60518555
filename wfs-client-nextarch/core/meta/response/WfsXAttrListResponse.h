#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoXAttr;

// The answer of an RPC that reports extended attributes: each "xAttr" of the required
// "xAttrs" ("namespace" and "name" required, "value" empty when absent). After a failed
// read the list holds the attributes read before the failing one.
class WfsXAttrListResponse : public WfsHttpResponse {
public:
    using XAttrList = std::vector<std::shared_ptr<WdoXAttr>>;

    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<XAttrList>& getResult() const { return result; }

private:
    std::shared_ptr<XAttrList> result;
};
