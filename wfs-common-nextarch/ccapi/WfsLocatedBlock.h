#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsDatanodeInfoWithStorage.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsToken.h"

// A block with its place in the file: start offset, corrupt flag, replica locations with
// their storages, access token and cached locations. Not locked: the holder serialises use.
class WfsLocatedBlock {
public:
    using DatanodeList = std::vector<std::shared_ptr<WfsDatanodeInfo>>;
    using LocationList = std::vector<std::shared_ptr<WfsDatanodeInfoWithStorage>>;
    using StorageIdList = std::vector<std::shared_ptr<std::string>>;
    using StorageTypeList = std::vector<int32_t>;

    WfsLocatedBlock();
    // A non-empty storage list shorter than `locations` throws std::out_of_range.
    WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block, const std::shared_ptr<DatanodeList>& locations,
                    std::shared_ptr<StorageIdList> storageIDs, std::shared_ptr<StorageTypeList> storageTypes,
                    int64_t startOffset, bool corrupt, std::shared_ptr<DatanodeList> cachedLocations);
    WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block, const std::shared_ptr<DatanodeList>& locations);
    // A new block made of the given parts, as the default one is of its own (no storage
    // lists): lets a reader of many blocks allocate their parts together.
    WfsLocatedBlock(std::shared_ptr<WfsExtendedBlock> block, std::shared_ptr<LocationList> locations,
                    std::shared_ptr<DatanodeList> cachedLocations);
    // A new extended block copied from the other's; locations, storage lists and token are
    // shared; the cached locations start empty.
    WfsLocatedBlock(const WfsLocatedBlock& other);
    WfsLocatedBlock& operator=(const WfsLocatedBlock&) = delete;
    virtual ~WfsLocatedBlock() = default;

    const std::shared_ptr<WfsExtendedBlock>& getBlock() const { return block; }
    int64_t getStartOffset() const { return startOffset; }
    void setStartOffset(int64_t value) { startOffset = value; }
    bool isCorrupt() const { return corrupt; }
    void setCorrupt(bool value) { corrupt = value; }
    const std::shared_ptr<WfsToken>& getToken() const { return token; }
    void setToken(std::shared_ptr<WfsToken> value) { token = std::move(value); }
    const std::shared_ptr<LocationList>& getLocationsWithStorages() const { return locations; }
    const std::shared_ptr<StorageIdList>& getStorageIDs() const { return storageIDs; }
    const std::shared_ptr<StorageTypeList>& getStorageTypes() const { return storageTypes; }
    const std::shared_ptr<DatanodeList>& getCachedLocations() const { return cachedLocations; }

    int64_t getBlockId() const { return block->getBlockId(); }
    void setBlockId(int64_t value) { block->setBlockId(value); }
    int64_t getGenerationStamp() const { return block->getGenerationStamp(); }
    void setGenerationStamp(int64_t value) { block->setGenerationStamp(value); }
    int32_t getBackendType() const { return block->getBackendType(); }
    void setBackendType(int32_t value) { block->setBackendType(value); }
    const std::shared_ptr<std::string>& getBackendLocation() const { return block->getBackendLocation(); }
    void setBackendLocation(std::shared_ptr<std::string> value) { block->setBackendLocation(std::move(value)); }
    int64_t getNumBytes() const { return block->getNumBytes(); }
    void setNumBytes(int64_t value) { block->setNumBytes(value); }
    const std::shared_ptr<std::string>& getPoolId() const { return block->getPoolId(); }
    void setPoolId(std::shared_ptr<std::string> value) { block->setPoolId(std::move(value)); }
    uint64_t getBlockCrc64() const { return block->getBlockCrc64(); }
    void setBlockCrc64(uint64_t value) { block->setBlockCrc64(value); }
    int64_t getBlockSize() const { return block->getNumBytes(); }

    // Takes the list itself (an absent one becomes empty); the storage lists stay.
    void setLocations(std::shared_ptr<LocationList> value);
    // Keeps elements that already carry a storage; wraps the others with no storage id and
    // the default storage type.
    void setLocations(const std::shared_ptr<DatanodeList>& value);
    // The locations as plain datanode infos (the same objects).
    std::shared_ptr<DatanodeList> getLocations() const;
    // Makes both storage lists parallel to the locations again.
    void updateCachedStorageInfo();

    std::string toString() const;

private:
    std::shared_ptr<WfsExtendedBlock> block;
    int64_t startOffset = 0;
    std::shared_ptr<LocationList> locations;
    std::shared_ptr<StorageIdList> storageIDs;
    std::shared_ptr<StorageTypeList> storageTypes;
    bool corrupt = false;
    std::shared_ptr<WfsToken> token;
    std::shared_ptr<DatanodeList> cachedLocations;
};
