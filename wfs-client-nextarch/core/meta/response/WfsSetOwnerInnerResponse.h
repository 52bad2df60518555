#pragma once

#include <memory>

#include "wfs-client-nextarch/core/meta/response/WfsResultResponse.h"

// The answer of setOwner: true once the service accepted the change.
class WfsSetOwnerInnerResponse : public WfsResultResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override {
        setResult(true);
        return std::make_shared<WfsStatus>(*WfsStatus::OK());
    }
};
