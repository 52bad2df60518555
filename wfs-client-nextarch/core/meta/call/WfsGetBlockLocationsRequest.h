#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of getBlockLocations: the path and the byte range (offset and length, sent as
// given; the service judges the range).
class WfsGetBlockLocationsRequest : public WfsHttpRequest {
public:
    WfsGetBlockLocationsRequest();

    void prepareRequest();
    int64_t getOffset() const { return offset; }
    void setOffset(int64_t v) { offset = v; }
    int64_t getLength() const { return length; }
    void setLength(int64_t v) { length = v; }

private:
    StringPtr pathName;
    StringPtr offsetName;
    StringPtr lengthName;
    int64_t offset = 0;
    int64_t length = 0;
};
