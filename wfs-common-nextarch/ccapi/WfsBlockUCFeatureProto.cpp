#include "wfs-common-nextarch/ccapi/WfsBlockUCFeatureProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

std::shared_ptr<WfsStatus> WfsBlockUCFeatureProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsBlockUCFeature>(buffer, "WfsBlockUCFeature");
}

std::shared_ptr<WfsBlockUCFeatureProto> WfsBlockUCFeatureProto::fromData(const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsBlockUCFeatureProto>();
    proto->data_ = buffer;
    proto->table_ = WfsFlatBufferUtil::root<WfsBlockUCFeature>(buffer);
    proto->dirty_ = false;
    return proto;
}

int32_t WfsBlockUCFeatureProto::getUcState() {
    if (!ucState_) {
        ucState_ = table_ != nullptr ? table_->ucState() : 0;
    }
    return *ucState_;
}

void WfsBlockUCFeatureProto::setUcState(int32_t ucState) {
    ucState_ = ucState;
    dirty_ = true;
}

std::shared_ptr<WfsBlockUCFeatureProto::ReplicaList>& WfsBlockUCFeatureProto::getReplicas() {
    // An absent list is looked up again on the next call; it costs one field lookup.
    if (!replicas_ && table_ != nullptr && table_->replicas() != nullptr) {
        replicas_ = std::make_shared<ReplicaList>();
        replicas_->reserve(table_->replicas()->size());
        for (const WfsReplicaUCFeature* element : *table_->replicas()) {
            replicas_->push_back(std::make_shared<WfsReplicaUCFeatureProto>(data_, element));
        }
    }
    return replicas_;
}

void WfsBlockUCFeatureProto::setReplicas(std::shared_ptr<ReplicaList> replicas) {
    replicas_ = std::move(replicas);
    dirty_ = true;
}

std::shared_ptr<std::string> WfsBlockUCFeatureProto::getUcData() {
    if (!ucData_) {
        ucData_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->ucData()) : nullptr;
    }
    return *ucData_;
}

void WfsBlockUCFeatureProto::setUcData(std::shared_ptr<std::string> ucData) {
    ucData_ = std::move(ucData);
    dirty_ = true;
}

int32_t WfsBlockUCFeatureProto::getUcIndex() {
    if (!ucIndex_) {
        ucIndex_ = table_ != nullptr ? table_->ucIndex() : kDefaultUcIndex;
    }
    return *ucIndex_;
}

void WfsBlockUCFeatureProto::setUcIndex(int32_t ucIndex) {
    ucIndex_ = ucIndex;
    dirty_ = true;
}

int64_t WfsBlockUCFeatureProto::getUcNumber() {
    if (!ucNumber_) {
        ucNumber_ = table_ != nullptr ? table_->ucNumber() : 0;
    }
    return *ucNumber_;
}

void WfsBlockUCFeatureProto::setUcNumber(int64_t ucNumber) {
    ucNumber_ = ucNumber;
    dirty_ = true;
}

flatbuffers::Offset<WfsBlockUCFeature> WfsBlockUCFeatureProto::toOffset(flatbuffers::FlatBufferBuilder& fbb) {
    auto ucData = WfsFlatBufferUtil::createString(fbb, getUcData());
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<WfsReplicaUCFeature>>> vector;
    if (const auto& replicas = getReplicas()) {
        std::vector<flatbuffers::Offset<WfsReplicaUCFeature>> offsets;
        offsets.reserve(replicas->size());
        for (const auto& replica : *replicas) {
            offsets.push_back(replica->toOffset(fbb));
        }
        vector = fbb.CreateVector(offsets);
    }
    const auto start = fbb.StartTable();
    fbb.AddElement<int64_t>(WfsBlockUCFeature::VT_UCNUMBER, getUcNumber());
    fbb.AddElement<int32_t>(WfsBlockUCFeature::VT_UCINDEX, getUcIndex());
    fbb.AddOffset(WfsBlockUCFeature::VT_UCDATA, ucData);
    fbb.AddOffset(WfsBlockUCFeature::VT_REPLICAS, vector);
    fbb.AddElement<int8_t>(WfsBlockUCFeature::VT_UCSTATE, static_cast<int8_t>(getUcState()));
    return flatbuffers::Offset<WfsBlockUCFeature>(fbb.EndTable(start));
}

std::shared_ptr<std::string> WfsBlockUCFeatureProto::encode() {
    if (!dirty_) {
        return data_;
    }
    flatbuffers::FlatBufferBuilder fbb(WfsFlatBufferUtil::kInitialBuilderSize);
    data_ = WfsFlatBufferUtil::finish(fbb, toOffset(fbb));
    table_ = WfsFlatBufferUtil::root<WfsBlockUCFeature>(data_);
    dirty_ = false;
    return data_;
}
