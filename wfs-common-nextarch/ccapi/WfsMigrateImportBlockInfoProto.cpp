#include "wfs-common-nextarch/ccapi/WfsMigrateImportBlockInfoProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

std::shared_ptr<WfsStatus> WfsMigrateImportBlockInfoProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsMigrateImportBlockInfo>(buffer, "WfsMigrateImportBlockInfo");
}

std::shared_ptr<WfsMigrateImportBlockInfoProto> WfsMigrateImportBlockInfoProto::fromData(
    const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsMigrateImportBlockInfoProto>();
    proto->data_ = buffer;
    proto->table_ = WfsFlatBufferUtil::root<WfsMigrateImportBlockInfo>(buffer);
    proto->dirty_ = false;
    return proto;
}

std::shared_ptr<std::string> WfsMigrateImportBlockInfoProto::getInodeId() {
    if (!inodeIdRead_ && table_ != nullptr) {
        inodeId_ = WfsFlatBufferUtil::copyString(table_->inodeId());
        inodeIdRead_ = true;
    }
    return inodeId_;
}

void WfsMigrateImportBlockInfoProto::setInodeId(std::shared_ptr<std::string> inodeId) {
    inodeId_ = std::move(inodeId);
    inodeIdRead_ = true;
    dirty_ = true;
}

std::shared_ptr<std::string> WfsMigrateImportBlockInfoProto::encode() {
    if (!dirty_) {
        return data_;
    }
    flatbuffers::FlatBufferBuilder fbb(WfsFlatBufferUtil::kInitialBuilderSize);
    auto inodeId = WfsFlatBufferUtil::createString(fbb, getInodeId());
    const auto start = fbb.StartTable();
    fbb.AddOffset(WfsMigrateImportBlockInfo::VT_INODEID, inodeId);
    auto table = flatbuffers::Offset<WfsMigrateImportBlockInfo>(fbb.EndTable(start));
    data_ = WfsFlatBufferUtil::finish(fbb, table);
    table_ = WfsFlatBufferUtil::root<WfsMigrateImportBlockInfo>(data_);
    dirty_ = false;
    return data_;
}
