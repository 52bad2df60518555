#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

// Quota and use of one storage type.
struct WfsStorageTypeQuotaUsage {
    int64_t quota = -1;
    int64_t consumed = 0;
    int32_t storageType = -1;
};

// Quota and use below a path, in total and per storage type code.
class WfsQuotaUsage {
public:
    virtual ~WfsQuotaUsage() = default;
    int64_t fileAndDirectoryCount = 0;
    int64_t quota = -1;
    int64_t spaceConsumed = 0;
    int64_t spaceQuota = -1;
    std::unordered_map<int32_t, std::shared_ptr<WfsStorageTypeQuotaUsage>> typeQuotaUsage;
};
