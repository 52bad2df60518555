#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of an RPC that reports nothing beyond its status: once the exchange succeeded,
// the body is not read.
class WfsStatusOnlyResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override { return std::make_shared<WfsStatus>(*WfsStatus::OK()); }
};
