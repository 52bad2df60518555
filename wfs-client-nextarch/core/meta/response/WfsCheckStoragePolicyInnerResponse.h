#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of checkStoragePolicy: the service's message, missing when it sent none.
class WfsCheckStoragePolicyInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    const StringPtr& getMessage() const { return message; }

private:
    StringPtr message;
};
