#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

// The request of remove: the path and whether a directory goes with everything below it.
class WfsDeleteInnerRequest : public WfsHttpRequest {
public:
    WfsDeleteInnerRequest();

    void prepareRequest();
    bool isRecursive() const { return recursive; }
    void setRecursive(bool v) { recursive = v; }

private:
    StringPtr pathName;
    StringPtr recursiveName;
    bool recursive = false;
};
