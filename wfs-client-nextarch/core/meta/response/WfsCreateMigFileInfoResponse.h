#pragma once

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of createMigFileInfo carries nothing beyond its status.
class WfsCreateMigFileInfoResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override { return std::make_shared<WfsStatus>(*WfsStatus::OK()); }
    bool getResult() const { return result; }
    void setResult(bool v) { result = v; }

private:
    bool result = false;
};
