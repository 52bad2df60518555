#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of setLock: the path, the byte range (offset and length), the process id and owner
// id of the holder, the lock type (0 unless set) and the client name; all passed through as given.
class WfsSetLockInnerRequest : public WfsHttpRequest {
public:
    WfsSetLockInnerRequest();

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
