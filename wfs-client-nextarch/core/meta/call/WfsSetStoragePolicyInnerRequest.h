#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"

class WfsStoragePolicyInfo;

// The request of setStoragePolicy: the path, the service's storage-policy id and the policy
// options (left out when none).
class WfsSetStoragePolicyInnerRequest : public WfsHttpRequest {
public:
    WfsSetStoragePolicyInnerRequest();

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(int8_t, getStoragePolicy, setStoragePolicy, "storagePolicy", 0);
    WFS_REQUEST_PARAMETER(std::shared_ptr<WfsStoragePolicyInfo>, getStoragePolicyOptions, setStoragePolicyOptions,
                          "storagePolicyOptions");
};
