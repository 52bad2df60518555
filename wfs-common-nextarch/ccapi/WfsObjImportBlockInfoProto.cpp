#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

std::shared_ptr<WfsStatus> WfsObjImportBlockInfoProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsObjImportBlockInfo>(buffer, "WfsObjImportBlockInfo");
}

std::shared_ptr<WfsObjImportBlockInfoProto> WfsObjImportBlockInfoProto::fromData(
    const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    auto proto = std::make_shared<WfsObjImportBlockInfoProto>();
    proto->data_ = buffer;
    proto->table_ = WfsFlatBufferUtil::root<WfsObjImportBlockInfo>(buffer);
    proto->dirty_ = false;
    return proto;
}

std::shared_ptr<std::string> WfsObjImportBlockInfoProto::getMd5() {
    if (!md5Read_ && table_ != nullptr) {
        md5_ = WfsFlatBufferUtil::copyString(table_->md5());
        md5Read_ = true;
    }
    return md5_;
}

void WfsObjImportBlockInfoProto::setMd5(std::shared_ptr<std::string> md5) {
    md5_ = std::move(md5);
    md5Read_ = true;
    dirty_ = true;
}

std::shared_ptr<std::string> WfsObjImportBlockInfoProto::encode() {
    if (!dirty_) {
        return data_;
    }
    flatbuffers::FlatBufferBuilder fbb(WfsFlatBufferUtil::kInitialBuilderSize);
    auto md5 = WfsFlatBufferUtil::createString(fbb, getMd5());
    const auto start = fbb.StartTable();
    fbb.AddOffset(WfsObjImportBlockInfo::VT_MD5, md5);
    auto table = flatbuffers::Offset<WfsObjImportBlockInfo>(fbb.EndTable(start));
    data_ = WfsFlatBufferUtil::finish(fbb, table);
    table_ = WfsFlatBufferUtil::root<WfsObjImportBlockInfo>(data_);
    dirty_ = false;
    return data_;
}
