#include "wfs-common-nextarch/ccapi/WfsReplicaUCFeatureProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

WfsReplicaUCFeatureProto::WfsReplicaUCFeatureProto(std::shared_ptr<std::string> data, const WfsReplicaUCFeature* table)
    : data_(std::move(data)), table_(table), dirty_(true) {}

std::shared_ptr<std::string> WfsReplicaUCFeatureProto::getReplicaData() {
    if (!replicaData_) {
        replicaData_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->replicaData()) : nullptr;
    }
    return *replicaData_;
}

void WfsReplicaUCFeatureProto::setReplicaData(std::shared_ptr<std::string> replicaData) {
    replicaData_ = std::move(replicaData);
    dirty_ = true;
}

int32_t WfsReplicaUCFeatureProto::getReplicaState() {
    if (!replicaState_) {
        replicaState_ = table_ != nullptr ? table_->replicaState() : kDefaultReplicaState;
    }
    return *replicaState_;
}

void WfsReplicaUCFeatureProto::setReplicaState(int32_t replicaState) {
    replicaState_ = replicaState;
    dirty_ = true;
}

int64_t WfsReplicaUCFeatureProto::getReplicaNumber() {
    if (!replicaNumber_) {
        replicaNumber_ = table_ != nullptr ? table_->replicaNumber() : 0;
    }
    return *replicaNumber_;
}

void WfsReplicaUCFeatureProto::setReplicaNumber(int64_t replicaNumber) {
    replicaNumber_ = replicaNumber;
    dirty_ = true;
}

bool WfsReplicaUCFeatureProto::getReplicaFlag() {
    if (!replicaFlag_) {
        replicaFlag_ = table_ != nullptr && table_->replicaFlag();
    }
    return *replicaFlag_;
}

void WfsReplicaUCFeatureProto::setReplicaFlag(bool replicaFlag) {
    replicaFlag_ = replicaFlag;
    dirty_ = true;
}

flatbuffers::Offset<WfsReplicaUCFeature> WfsReplicaUCFeatureProto::toOffset(flatbuffers::FlatBufferBuilder& fbb) {
    auto replicaData = WfsFlatBufferUtil::createString(fbb, getReplicaData());
    const auto start = fbb.StartTable();
    fbb.AddElement<uint8_t>(WfsReplicaUCFeature::VT_REPLICAFLAG, getReplicaFlag() ? 1 : 0);
    fbb.AddElement<int64_t>(WfsReplicaUCFeature::VT_REPLICANUMBER, getReplicaNumber());
    fbb.AddElement<int8_t>(WfsReplicaUCFeature::VT_REPLICASTATE, static_cast<int8_t>(getReplicaState()));
    fbb.AddOffset(WfsReplicaUCFeature::VT_REPLICADATA, replicaData);
    return flatbuffers::Offset<WfsReplicaUCFeature>(fbb.EndTable(start));
}
