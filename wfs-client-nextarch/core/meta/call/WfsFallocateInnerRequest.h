#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of fallocate: "path" (percent-encoded), "offset", "length", "clientName"
// (left out when empty) and "flag", the Linux fallocate mode bits.
class WfsFallocateInnerRequest : public WfsHttpRequest {
public:
    WfsFallocateInnerRequest();

    void prepareRequest();
    int64_t getOffset() const { return offset; }
    void setOffset(int64_t v) { offset = v; }
    int64_t getLength() const { return length; }
    void setLength(int64_t v) { length = v; }
    int32_t getFlag() const { return flag; }
    void setFlag(int32_t v) { flag = v; }

private:
    StringPtr pathName;
    StringPtr offsetName;
    StringPtr lengthName;
    StringPtr flagName;
    StringPtr clientNameName;
    int64_t offset = 0;
    int64_t length = 0;
    int32_t flag = 0;
};
