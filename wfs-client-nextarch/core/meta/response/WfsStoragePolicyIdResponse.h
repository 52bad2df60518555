#pragma once

#include <cstdint>

#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"

// The answer of an RPC that reports one storage-policy id ("storagePolicy"; 0 when absent
// or empty). An id is one byte: a number outside 0 to 127 is refused, never cut down to
// its low bits.
class WfsStoragePolicyIdResponse : public WfsHttpResponse {
public:
    std::shared_ptr<WfsStatus> parseXml() override;
    int8_t getStoragePolicy() const { return storagePolicy; }

private:
    int8_t storagePolicy = 0;
};
