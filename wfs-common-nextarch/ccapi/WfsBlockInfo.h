#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBlockLocationProto.h"
#include "wfs-common-nextarch/ccapi/WfsBlockUCFeatureProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The record of one block as the metadata backend keeps it. Its stored value is a
// WfsFbBlockInfo buffer (encode / decodeFromBackend); the key it is stored under is not part
// of the value, and its first "-" piece is the id of the owning file. A plain value: no
// operation validates, and a record whose wrappers are read is not for concurrent use.
class WfsBlockInfo {
public:
    using LocationList = std::vector<std::shared_ptr<WfsBlockLocationProto>>;

    WfsBlockInfo();
    // A record whose backend location is the one given (the default one has a copy of the
    // default location of its own).
    explicit WfsBlockInfo(std::shared_ptr<std::string> backendLocation);

    int64_t getId() const { return id; }
    void setId(int64_t value) { id = value; }
    int64_t getGs() const { return gs; }
    void setGs(int64_t value) { gs = value; }
    const std::shared_ptr<LocationList>& getLocations() const { return locations; }
    void setLocations(std::shared_ptr<LocationList> value) { locations = std::move(value); }
    uint64_t getSize() const { return size; }
    void setSize(uint64_t value) { size = value; }
    int16_t getAuxShort() const { return auxShort; }
    void setAuxShort(int16_t value) { auxShort = value; }
    const std::shared_ptr<WfsBlockUCFeatureProto>& getUcFeature() const { return ucFeature; }
    void setUcFeature(std::shared_ptr<WfsBlockUCFeatureProto> value) { ucFeature = std::move(value); }
    int32_t getType() const { return type; }
    void setType(int32_t value) { type = value; }
    const std::shared_ptr<std::string>& getBackLoc() const { return backLoc; }
    void setBackLoc(std::shared_ptr<std::string> value) { backLoc = std::move(value); }
    bool isTruncated() const { return truncated; }
    void setTruncated(bool value) { truncated = value; }
    uint64_t getBlockCrc() const { return blockCrc; }
    void setBlockCrc(uint64_t value) { blockCrc = value; }
    int64_t getOff() const { return off; }
    void setOff(int64_t value) { off = value; }
    const std::shared_ptr<std::string>& getInodeBlockKey() const { return inodeBlockKey; }
    const std::shared_ptr<std::string>& getFid() const { return fid; }
    int64_t getVer() const { return ver; }
    void setVer(int64_t value) { ver = value; }

    // True without a feature, else when the feature's state is 0.
    bool isCompleteBlock() const;
    // Keeps the key (shared) and takes the owning file's id from its first "-" piece.
    void setInodeBlockKey(const std::shared_ptr<std::string>& key);
    std::shared_ptr<std::string> toString() const;

    // A finished WfsFbBlockInfo buffer of this record (key and fid are not part of it).
    std::shared_ptr<std::string> encode();
    // The record stored under key, or null when the value is null, empty or damaged.
    static std::shared_ptr<WfsBlockInfo> decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                           const std::shared_ptr<std::string>& value);
    // The same, reporting why a value is refused: a Corruption status for a value that fails
    // verification or whose under-construction feature does.
    static std::shared_ptr<WfsBlockInfo> decodeFromBackend(const std::shared_ptr<std::string>& key,
                                                           const std::shared_ptr<std::string>& value,
                                                           std::shared_ptr<WfsStatus>& status);

private:
    int64_t id = 0;
    int64_t gs = 0;
    std::shared_ptr<LocationList> locations;
    uint64_t size = 0;
    int16_t auxShort = 0;
    std::shared_ptr<WfsBlockUCFeatureProto> ucFeature;
    int32_t type = 0;
    std::shared_ptr<std::string> backLoc;
    bool truncated = false;
    uint64_t blockCrc = 0;
    int64_t off = -1;
    std::shared_ptr<std::string> inodeBlockKey;
    std::shared_ptr<std::string> fid;
    int64_t ver = 0;
};
