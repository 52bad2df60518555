#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDatanodeInfo.h"

// One replica location of a block: a datanode with the storage that holds the replica.
class WfsDatanodeInfoWithStorage : public WfsDatanodeInfo {
public:
    WfsDatanodeInfoWithStorage(const std::shared_ptr<WfsDatanodeInfo>& from, std::shared_ptr<std::string> storageID,
                               int32_t storageType);

    const std::shared_ptr<std::string>& getStorageID() const { return storageID; }
    int32_t getStorageType() const { return storageType; }

private:
    std::shared_ptr<std::string> storageID;
    int32_t storageType;
};
