#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of setTimes: the path, the access and the modification time (-1 leaves a time as it
// is).
class WfsSetTimesInnerRequest : public WfsHttpRequest {
public:
    WfsSetTimesInnerRequest();

    void prepareRequest();
    int64_t getAtime() const { return atime; }
    void setAtime(int64_t v) { atime = v; }
    int64_t getMtime() const { return mtime; }
    void setMtime(int64_t v) { mtime = v; }

private:
    StringPtr pathName;
    StringPtr atimeName;
    StringPtr mtimeName;
    int64_t atime = -1;
    int64_t mtime = -1;
};
