#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of appendFile: the path, the writer's client name and the append flag (-1 when never
// set).
class WfsAppendFileRequest : public WfsHttpRequest {
public:
    WfsAppendFileRequest();

    void prepareRequest();
    int32_t getFlag() const { return flag; }
    void setFlag(int32_t v) { flag = v; }

private:
    StringPtr pathName;
    StringPtr flagName;
    StringPtr clientNameName;
    int32_t flag = -1;
};
