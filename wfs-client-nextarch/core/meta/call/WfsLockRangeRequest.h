#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The body shared by getLock and setLock: "path" (percent-encoded), the byte range ("offset",
// "length"), the holder ("pid", "owner" unsigned), the lock "type" (0 unless set, widened
// with its sign) and, last, "clientName" (left out when empty); all passed through as given.
class WfsLockRangeRequest : public WfsHttpRequest {
public:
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

protected:
    explicit WfsLockRangeRequest(const char* type);

private:
    StringPtr pathName;
    StringPtr offsetName;
    StringPtr lengthName;
    StringPtr pidName;
    StringPtr ownerName;
    StringPtr typeName;
    StringPtr clientNameName;
    int64_t offset = 0;
    int64_t length = 0;
    int64_t pid = 0;
    uint64_t owner = 0;
    int16_t type = 0;
};
