#pragma once

#include <cstdint>
#include <memory>

class WfsStoragePolicyInfo;

// Extended information of an inode, as the namespace service's "extended" element carries
// it; held, copied and released here, read elsewhere.
struct WfsFileStatusExtendedInfo {
    int64_t storageConvertTime = -1;  // -1 when absent
    std::shared_ptr<WfsStoragePolicyInfo> storagePolicyInfo;
};
