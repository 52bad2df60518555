#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

class WdoServerDefaults;

// The answer of getServerDefaults: a record of all ten values, or none; a failed read
// never replaces the record of an earlier one.
class WfsGetServerDefaultsInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    const std::shared_ptr<WdoServerDefaults>& getServerDefaults() const { return serverDefaults; }

private:
    std::shared_ptr<WdoServerDefaults> serverDefaults;
};
