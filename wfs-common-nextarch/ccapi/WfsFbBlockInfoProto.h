#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo_generated.h"
#include "wfs-common-nextarch/ccapi/WfsBlockLocationProto.h"
#include "wfs-common-nextarch/ccapi/WfsBlockUCFeatureProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// Wrapper of the stored table WfsFbBlockInfo, the value the metadata backend keeps for one
// block. Created empty to be filled, or over a stored buffer by fromData; fields are decoded
// on first read and cached. Not safe for concurrent use: getters fill caches.
class WfsFbBlockInfoProto {
public:
    using LocationList = std::vector<std::shared_ptr<WfsBlockLocationProto>>;

    WfsFbBlockInfoProto() = default;

    static std::shared_ptr<WfsFbBlockInfoProto> fromData(const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    int64_t getId();
    void setId(int64_t id);
    int64_t getGs();
    void setGs(int64_t gs);
    // Element views of this buffer; null when the table has no locations field.
    std::shared_ptr<LocationList>& getLocations();
    void setLocations(std::shared_ptr<LocationList> locations);
    uint64_t getSize();
    void setSize(uint64_t size);
    int16_t getAuxShort();
    void setAuxShort(int16_t auxShort);
    // The nested WfsBlockUCFeature buffer's bytes, as stored.
    std::shared_ptr<std::string> getUcFeature();
    void setUcFeature(std::shared_ptr<std::string> bytes);
    // The feature decoded from those bytes; null when absent or when the bytes fail verification.
    std::shared_ptr<WfsBlockUCFeatureProto> getUcFeatureInfo();
    void setUcFeatureInfo(std::shared_ptr<WfsBlockUCFeatureProto> feature);
    int32_t getType();
    void setType(int32_t type);
    std::shared_ptr<std::string> getBackLoc();
    void setBackLoc(std::shared_ptr<std::string> backLoc);
    bool getTruncated();
    void setTruncated(bool truncated);
    uint64_t getBlockCrc();
    void setBlockCrc(uint64_t blockCrc);
    int64_t getVer();
    void setVer(int64_t ver);
    int64_t getOff();
    void setOff(int64_t off);

    // Builds the table into the caller's builder. The ucFeature bytes are written as they
    // stand; every scalar is written, also at its default.
    flatbuffers::Offset<WfsFbBlockInfo> toOffset(flatbuffers::FlatBufferBuilder& fbb);
    std::shared_ptr<std::string> encode();

    static constexpr int64_t kDefaultOff = -1;

private:
    std::shared_ptr<std::string> data_;
    const WfsFbBlockInfo* table_ = nullptr;
    bool dirty_ = true;
    std::optional<int64_t> id_;
    std::optional<int64_t> gs_;
    std::shared_ptr<LocationList> locations_;
    std::optional<uint64_t> size_;
    std::optional<int16_t> auxShort_;
    std::optional<std::shared_ptr<std::string>> ucFeature_;
    std::optional<std::shared_ptr<WfsBlockUCFeatureProto>> ucFeatureInfo_;
    std::optional<int32_t> type_;
    std::optional<std::shared_ptr<std::string>> backLoc_;
    std::optional<bool> truncated_;
    std::optional<uint64_t> blockCrc_;
    std::optional<int64_t> ver_;
    std::optional<int64_t> off_;
};
