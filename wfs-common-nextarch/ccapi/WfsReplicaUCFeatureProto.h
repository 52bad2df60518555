#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo_generated.h"

// Wrapper of the stored table WfsReplicaUCFeature: one replica's entry of a block's
// under-construction feature. Its values are carried, never interpreted. Exists as an
// element view of a WfsBlockUCFeature buffer or created empty. Not safe for concurrent use.
class WfsReplicaUCFeatureProto {
public:
    WfsReplicaUCFeatureProto() = default;
    WfsReplicaUCFeatureProto(std::shared_ptr<std::string> data, const WfsReplicaUCFeature* table);

    std::shared_ptr<std::string> getReplicaData();
    void setReplicaData(std::shared_ptr<std::string> replicaData);
    int32_t getReplicaState();
    void setReplicaState(int32_t replicaState);
    int64_t getReplicaNumber();
    void setReplicaNumber(int64_t replicaNumber);
    bool getReplicaFlag();
    void setReplicaFlag(bool replicaFlag);

    // Always writes state, number and flag, also at their defaults.
    flatbuffers::Offset<WfsReplicaUCFeature> toOffset(flatbuffers::FlatBufferBuilder& fbb);

    static constexpr int32_t kDefaultReplicaState = 4;

private:
    std::shared_ptr<std::string> data_;
    const WfsReplicaUCFeature* table_ = nullptr;
    bool dirty_ = true;
    std::optional<std::shared_ptr<std::string>> replicaData_;
    std::optional<int32_t> replicaState_;
    std::optional<int64_t> replicaNumber_;
    std::optional<bool> replicaFlag_;
};
