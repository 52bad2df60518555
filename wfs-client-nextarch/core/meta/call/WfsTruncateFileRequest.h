#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of truncateFile: the path, the new length and the client name. The length starts at
// -1, not set: a call never cuts a file to a length nobody gave.
class WfsTruncateFileRequest : public WfsHttpRequest {
public:
    WfsTruncateFileRequest();

    void prepareRequest();
    int64_t getSize() const { return size; }
    void setSize(int64_t v) { size = v; }

private:
    StringPtr pathName;
    StringPtr sizeName;
    StringPtr clientNameName;
    int64_t size = -1;
};
