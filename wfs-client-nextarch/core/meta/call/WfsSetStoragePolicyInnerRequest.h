#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

class WfsStoragePolicyInfo;

// The request of setStoragePolicy: the path, the service's storage-policy id and the policy
// options (left out when none).
class WfsSetStoragePolicyInnerRequest : public WfsHttpRequest {
public:
    WfsSetStoragePolicyInnerRequest();

    void prepareRequest();
    int8_t getStoragePolicy() const { return storagePolicy; }
    void setStoragePolicy(int8_t v) { storagePolicy = v; }
    const std::shared_ptr<WfsStoragePolicyInfo>& getStoragePolicyOptions() const { return storagePolicyOptions; }
    void setStoragePolicyOptions(std::shared_ptr<WfsStoragePolicyInfo> v) { storagePolicyOptions = std::move(v); }

private:
    StringPtr pathName;
    StringPtr storagePolicyName;
    StringPtr storagePolicyOptionsName;
    int8_t storagePolicy = 0;
    std::shared_ptr<WfsStoragePolicyInfo> storagePolicyOptions;
};
