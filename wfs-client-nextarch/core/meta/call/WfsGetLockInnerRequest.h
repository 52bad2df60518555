#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getLock: "path" (percent-encoded), the lock asked about ("offset",
// "length", "pid", "owner" unsigned, "type" widened with its sign) and, last, "clientName"
// (left out when empty).
class WfsGetLockInnerRequest : public WfsHttpRequest {
public:
    WfsGetLockInnerRequest();

    void prepareRequest();
    int64_t getOffset() const { return offset; }
    void setOffset(int64_t v) { offset = v; }
    int64_t getLength() const { return length; }
    void setLength(int64_t v) { length = v; }
    int64_t getPid() const { return pid; }
    void setPid(int64_t v) { pid = v; }
    uint64_t getOwner() const { return owner; }
    void setOwner(uint64_t v) { owner = v; }
    int16_t getType() const { return type; }
    void setType(int16_t v) { type = v; }

private:
    StringPtr pathName;
    StringPtr clientNameName;
    StringPtr offsetName;
    StringPtr lengthName;
    StringPtr pidName;
    StringPtr ownerName;
    StringPtr typeName;
    int64_t offset = 0;
    int64_t length = 0;
    int64_t pid = 0;
    uint64_t owner = 0;
    int16_t type = 0;
};
