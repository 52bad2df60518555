#include "wfs-common-nextarch/ccapi/WfsFbBlockInfoProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

std::shared_ptr<WfsStatus> WfsFbBlockInfoProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsFbBlockInfo>(buffer, "WfsFbBlockInfo");
}

std::shared_ptr<WfsFbBlockInfoProto> WfsFbBlockInfoProto::fromData(const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsFbBlockInfoProto>();
    proto->data_ = buffer;
    proto->table_ = WfsFlatBufferUtil::root<WfsFbBlockInfo>(buffer);
    proto->dirty_ = false;
    return proto;
}

// Scalar fields: the cache, else the read view (the table default when absent), else the
// default of a wrapper created empty.
#define WFS_FB_BLOCK_INFO_SCALAR(Name, member, field, Type, defaultValue)            \
    Type WfsFbBlockInfoProto::get##Name() {                                          \
        if (!member) {                                                               \
            member = table_ != nullptr ? Type(table_->field()) : Type(defaultValue); \
        }                                                                            \
        return *member;                                                              \
    }                                                                                \
    void WfsFbBlockInfoProto::set##Name(Type value) {                                \
        member = value;                                                              \
        dirty_ = true;                                                               \
    }

WFS_FB_BLOCK_INFO_SCALAR(Id, id_, id, int64_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(Gs, gs_, gs, int64_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(Size, size_, size, uint64_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(AuxShort, auxShort_, auxShort, int16_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(Truncated, truncated_, truncated, bool, false)
WFS_FB_BLOCK_INFO_SCALAR(BlockCrc, blockCrc_, blockCrc, uint64_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(Ver, ver_, ver, int64_t, 0)
WFS_FB_BLOCK_INFO_SCALAR(Off, off_, off, int64_t, kDefaultOff)

#undef WFS_FB_BLOCK_INFO_SCALAR

int32_t WfsFbBlockInfoProto::getType() {
    if (!type_) {
        // Read as a signed byte: a stored value outside the enumeration is kept as it is.
        type_ = table_ != nullptr ? static_cast<int32_t>(static_cast<int8_t>(table_->type())) : 0;
    }
    return *type_;
}

void WfsFbBlockInfoProto::setType(int32_t type) {
    type_ = type;
    dirty_ = true;
}

std::shared_ptr<WfsFbBlockInfoProto::LocationList>& WfsFbBlockInfoProto::getLocations() {
    if (!locations_ && table_ != nullptr && table_->locations() != nullptr) {
        locations_ = std::make_shared<LocationList>();
        locations_->reserve(table_->locations()->size());
        for (const WfsBlockLocation* element : *table_->locations()) {
            locations_->push_back(std::make_shared<WfsBlockLocationProto>(data_, element));
        }
    }
    return locations_;
}

void WfsFbBlockInfoProto::setLocations(std::shared_ptr<LocationList> locations) {
    locations_ = std::move(locations);
    dirty_ = true;
}

std::shared_ptr<std::string> WfsFbBlockInfoProto::getUcFeature() {
    if (!ucFeature_) {
        ucFeature_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->ucFeature()) : nullptr;
        ucFeatureInfo_.reset();
    }
    return *ucFeature_;
}

void WfsFbBlockInfoProto::setUcFeature(std::shared_ptr<std::string> bytes) {
    ucFeature_ = std::move(bytes);
    ucFeatureInfo_.reset();
    dirty_ = true;
}

std::shared_ptr<WfsBlockUCFeatureProto> WfsFbBlockInfoProto::getUcFeatureInfo() {
    if (!ucFeatureInfo_) {
        auto bytes = getUcFeature();
        ucFeatureInfo_ = bytes ? WfsBlockUCFeatureProto::fromData(bytes) : nullptr;
    }
    return *ucFeatureInfo_;
}

void WfsFbBlockInfoProto::setUcFeatureInfo(std::shared_ptr<WfsBlockUCFeatureProto> feature) {
    ucFeatureInfo_ = std::move(feature);
    dirty_ = true;
}

std::shared_ptr<std::string> WfsFbBlockInfoProto::getBackLoc() {
    if (!backLoc_) {
        backLoc_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->backLoc()) : nullptr;
    }
    return *backLoc_;
}

void WfsFbBlockInfoProto::setBackLoc(std::shared_ptr<std::string> backLoc) {
    backLoc_ = std::move(backLoc);
    dirty_ = true;
}

flatbuffers::Offset<WfsFbBlockInfo> WfsFbBlockInfoProto::toOffset(flatbuffers::FlatBufferBuilder& fbb) {
    // The order of creation and of the adds fixes the stored bytes; keep it.
    auto backLoc = WfsFlatBufferUtil::createString(fbb, getBackLoc());
    auto ucFeature = WfsFlatBufferUtil::createString(fbb, getUcFeature());
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<WfsBlockLocation>>> vector;
    if (const auto& locations = getLocations()) {
        std::vector<flatbuffers::Offset<WfsBlockLocation>> offsets;
        offsets.reserve(locations->size());
        for (const auto& location : *locations) {
            auto secondary = WfsFlatBufferUtil::createString(fbb, location->getSecondary());
            auto primary = WfsFlatBufferUtil::createString(fbb, location->getPrimary());
            const auto start = fbb.StartTable();
            fbb.AddOffset(WfsBlockLocation::VT_SECONDARY, secondary);
            fbb.AddOffset(WfsBlockLocation::VT_PRIMARY, primary);
            offsets.push_back(flatbuffers::Offset<WfsBlockLocation>(fbb.EndTable(start)));
        }
        vector = fbb.CreateVector(offsets);
    }
    const auto start = fbb.StartTable();
    fbb.AddElement<int64_t>(WfsFbBlockInfo::VT_OFF, getOff());
    fbb.AddElement<int64_t>(WfsFbBlockInfo::VT_VER, getVer());
    fbb.AddElement<uint64_t>(WfsFbBlockInfo::VT_BLOCKCRC, getBlockCrc());
    fbb.AddElement<uint8_t>(WfsFbBlockInfo::VT_TRUNCATED, getTruncated() ? 1 : 0);
    fbb.AddOffset(WfsFbBlockInfo::VT_BACKLOC, backLoc);
    fbb.AddElement<int8_t>(WfsFbBlockInfo::VT_TYPE, static_cast<int8_t>(getType()));
    fbb.AddOffset(WfsFbBlockInfo::VT_UCFEATURE, ucFeature);
    fbb.AddElement<int16_t>(WfsFbBlockInfo::VT_AUXSHORT, getAuxShort());
    fbb.AddElement<uint64_t>(WfsFbBlockInfo::VT_SIZE, getSize());
    fbb.AddOffset(WfsFbBlockInfo::VT_LOCATIONS, vector);
    fbb.AddElement<int64_t>(WfsFbBlockInfo::VT_GS, getGs());
    fbb.AddElement<int64_t>(WfsFbBlockInfo::VT_ID, getId());
    return flatbuffers::Offset<WfsFbBlockInfo>(fbb.EndTable(start));
}

std::shared_ptr<std::string> WfsFbBlockInfoProto::encode() {
    if (!dirty_) {
        return data_;
    }
    flatbuffers::FlatBufferBuilder fbb(WfsFlatBufferUtil::kInitialBuilderSize);
    data_ = WfsFlatBufferUtil::finish(fbb, toOffset(fbb));
    table_ = WfsFlatBufferUtil::root<WfsFbBlockInfo>(data_);
    dirty_ = false;
    return data_;
}
