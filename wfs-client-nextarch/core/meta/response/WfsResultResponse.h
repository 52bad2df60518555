#pragma once

#include <memory>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of an RPC whose one result is the required boolean "result" ("true" or "false"
// in any letter case, an empty element false). A failed exchange or read leaves it false.
class WfsResultResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;

    bool getResult() const { return result; }
    void setResult(bool v) { result = v; }

private:
    bool result = false;
};
