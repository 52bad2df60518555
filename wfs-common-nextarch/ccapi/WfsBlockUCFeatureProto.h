#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wfs-common-nextarch/ccapi/WfsBlockInfo_generated.h"
#include "wfs-common-nextarch/ccapi/WfsReplicaUCFeatureProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// Wrapper of the stored table WfsBlockUCFeature: the under-construction feature of a block
// that is still being written. A ucState of 0 means the block is complete. The other values
// are carried, never interpreted. Not safe for concurrent use: getters fill caches.
class WfsBlockUCFeatureProto {
public:
    using ReplicaList = std::vector<std::shared_ptr<WfsReplicaUCFeatureProto>>;

    WfsBlockUCFeatureProto() = default;

    static std::shared_ptr<WfsBlockUCFeatureProto> fromData(const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    int32_t getUcState();
    void setUcState(int32_t ucState);
    // Element views of this buffer; null when the table has no replicas field.
    std::shared_ptr<ReplicaList>& getReplicas();
    void setReplicas(std::shared_ptr<ReplicaList> replicas);
    std::shared_ptr<std::string> getUcData();
    void setUcData(std::shared_ptr<std::string> ucData);
    int32_t getUcIndex();
    void setUcIndex(int32_t ucIndex);
    int64_t getUcNumber();
    void setUcNumber(int64_t ucNumber);

    flatbuffers::Offset<WfsBlockUCFeature> toOffset(flatbuffers::FlatBufferBuilder& fbb);
    std::shared_ptr<std::string> encode();

    static constexpr int32_t kDefaultUcIndex = -1;

private:
    std::shared_ptr<std::string> data_;
    const WfsBlockUCFeature* table_ = nullptr;
    bool dirty_ = true;
    std::optional<int32_t> ucState_;
    std::shared_ptr<ReplicaList> replicas_;
    std::optional<std::shared_ptr<std::string>> ucData_;
    std::optional<int32_t> ucIndex_;
    std::optional<int64_t> ucNumber_;
};
