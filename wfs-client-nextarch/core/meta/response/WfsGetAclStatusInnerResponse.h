#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoAclStatus;

// The answer of getAclStatus: owner, group, permission, sticky bit and ACL entries of the
// required "result". A failed read may leave a partly filled record.
class WfsGetAclStatusInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<WdoAclStatus>& getResult() const { return result; }

private:
    std::shared_ptr<WdoAclStatus> result;
};
