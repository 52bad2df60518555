#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of getLock: the lock the service reports. A missing or empty field is 0; a
// field that is no number of its range fails the read, and it and the fields after it keep
// their earlier values.
class WfsGetLockInnerResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    int64_t getOffset() const { return offset; }
    int64_t getLength() const { return length; }
    int64_t getPid() const { return pid; }
    uint64_t getOwner() const { return owner; }
    int16_t getType() const { return type; }

private:
    int64_t offset = 0;
    int64_t length = 0;
    int64_t pid = 0;
    uint64_t owner = 0;
    int16_t type = 0;
};
