/*
 * Gives typed access to one stored delta block without decoding it up front. A getter takes a
 * field from the table once and keeps it in an optional; a setter fills the same optional, so a
 * set value hides the stored one. toOffset reads through the getters and so writes set values
 * together with untouched stored ones. The table pointer refers into the buffer, which the wrapper
 * keeps alive by sharing it.
 */
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockProto.h"

#include "wfs-common-nextarch/ccapi/WfsFlatBufferUtil.h"

// A cache is filled from the read view on first use; a wrapper created empty has no view
// and reads its defaults.

WfsDeltaBlockProto::WfsDeltaBlockProto(std::shared_ptr<std::string> data, const WfsDeltaBlock* table)
    : data_(std::move(data)), table_(table), dirty_(true) {}

std::shared_ptr<WfsStatus> WfsDeltaBlockProto::verify(const std::shared_ptr<std::string>& buffer) {
    return WfsFlatBufferUtil::verifyRoot<WfsDeltaBlock>(buffer, "WfsDeltaBlock");
}

std::shared_ptr<WfsDeltaBlockProto> WfsDeltaBlockProto::fromData(const std::shared_ptr<std::string>& buffer) {
    if (!verify(buffer)->ok()) {
        return nullptr;
    }
    // The buffer is passed along with the pointer into it. Its bytes must not change afterwards,
    // since fields not yet read are still taken from them.
    auto proto = std::make_shared<WfsDeltaBlockProto>(buffer, WfsFlatBufferUtil::root<WfsDeltaBlock>(buffer));
    // The constructor marks each view dirty; this one covers a whole stored buffer and still
    // matches it.
    proto->dirty_ = false;
    return proto;
}

int64_t WfsDeltaBlockProto::getNumBytes() {
    // The optional separates "not read yet" from a stored 0, which is cached like any other value.
    if (!numBytes_) {
        numBytes_ = table_ != nullptr ? table_->numBytes() : 0;
    }
    return *numBytes_;
}

void WfsDeltaBlockProto::setNumBytes(int64_t numBytes) {
    // The table is not touched: with 512 stored and 1024 set here, getNumBytes and toOffset both
    // use 1024.
    numBytes_ = numBytes;
    dirty_ = true;
}

int64_t WfsDeltaBlockProto::getFileOffset() {
    if (!fileOffset_) {
        fileOffset_ = table_ != nullptr ? table_->fileOffset() : 0;
    }
    return *fileOffset_;
}

void WfsDeltaBlockProto::setFileOffset(int64_t fileOffset) {
    fileOffset_ = fileOffset;
    dirty_ = true;
}

WfsBackendType WfsDeltaBlockProto::getBackendType() {
    if (!backendType_) {
        backendType_ = table_ != nullptr ? table_->backendType() : WfsBackendType::LOCAL;
    }
    return *backendType_;
}

void WfsDeltaBlockProto::setBackendType(WfsBackendType backendType) {
    backendType_ = backendType;
    dirty_ = true;
}

WfsDataType WfsDeltaBlockProto::getDataType() {
    if (!dataType_) {
        dataType_ = table_ != nullptr ? table_->dataType() : WfsDataType::NORMAL;
    }
    return *dataType_;
}

void WfsDeltaBlockProto::setDataType(WfsDataType dataType) {
    dataType_ = dataType;
    dirty_ = true;
}

std::shared_ptr<std::string> WfsDeltaBlockProto::getBackendLocation() {
    // This tests the optional, not the pointer inside it. An optional holding null means the field
    // was read and is absent, so it is not looked up again.
    if (!backendLocation_) {
        backendLocation_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->backendLocation()) : nullptr;
    }
    return *backendLocation_;
}

void WfsDeltaBlockProto::setBackendLocation(std::shared_ptr<std::string> backendLocation) {
    backendLocation_ = std::move(backendLocation);
    dirty_ = true;
}

std::shared_ptr<std::string> WfsDeltaBlockProto::getMigrateImportBlock() {
    if (!migrateImportBlock_) {
        migrateImportBlock_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->migrateImportBlock()) : nullptr;
        migrateImportBlockInfo_.reset();
    }
    return *migrateImportBlock_;
}

void WfsDeltaBlockProto::setMigrateImportBlock(std::shared_ptr<std::string> bytes) {
    migrateImportBlock_ = std::move(bytes);
    // Without this reset, getMigrateImportBlockInfo would go on returning the record decoded from
    // the previous bytes.
    migrateImportBlockInfo_.reset();
    dirty_ = true;
}

std::shared_ptr<std::string> WfsDeltaBlockProto::getObjImportBlock() {
    if (!objImportBlock_) {
        objImportBlock_ = table_ != nullptr ? WfsFlatBufferUtil::copyString(table_->objImportBlock()) : nullptr;
        objImportBlockInfo_.reset();
    }
    return *objImportBlock_;
}

void WfsDeltaBlockProto::setObjImportBlock(std::shared_ptr<std::string> bytes) {
    objImportBlock_ = std::move(bytes);
    objImportBlockInfo_.reset();
    dirty_ = true;
}

std::shared_ptr<WfsMigrateImportBlockInfoProto> WfsDeltaBlockProto::getMigrateImportBlockInfo() {
    if (!migrateImportBlockInfo_) {
        // The getter may reset the decoded record while it fills the byte cache, so it has to run
        // before the assignment below. A null result is cached too, so bytes that fail to decode
        // are not tried again until they are replaced.
        auto bytes = getMigrateImportBlock();
        migrateImportBlockInfo_ = bytes ? WfsMigrateImportBlockInfoProto::fromData(bytes) : nullptr;
    }
    return *migrateImportBlockInfo_;
}

// The result is a decoded view. toOffset writes the bytes, so changes to this record are stored
// only after it is encoded again and passed to setObjImportBlock.
std::shared_ptr<WfsObjImportBlockInfoProto> WfsDeltaBlockProto::getObjImportBlockInfo() {
    if (!objImportBlockInfo_) {
        auto bytes = getObjImportBlock();
        objImportBlockInfo_ = bytes ? WfsObjImportBlockInfoProto::fromData(bytes) : nullptr;
    }
    return *objImportBlockInfo_;
}

flatbuffers::Offset<WfsDeltaBlock> WfsDeltaBlockProto::toOffset(flatbuffers::FlatBufferBuilder& fbb) {
    // The order of creation and of the adds fixes the stored bytes; keep it.
    auto objImportBlock = WfsFlatBufferUtil::createString(fbb, getObjImportBlock());
    auto migrateImportBlock = WfsFlatBufferUtil::createString(fbb, getMigrateImportBlock());
    auto backendLocation = WfsFlatBufferUtil::createString(fbb, getBackendLocation());
    // FlatBuffers does not allow a string to be created while a table is open, so all three are
    // built before this call.
    const auto start = fbb.StartTable();
    // AddOffset skips a null offset, which leaves the field absent from the table.
    fbb.AddOffset(WfsDeltaBlock::VT_OBJIMPORTBLOCK, objImportBlock);
    fbb.AddOffset(WfsDeltaBlock::VT_MIGRATEIMPORTBLOCK, migrateImportBlock);
    fbb.AddOffset(WfsDeltaBlock::VT_BACKENDLOCATION, backendLocation);
    // The two-argument AddElement has no default to compare with, so a zero value is written as
    // well.
    fbb.AddElement<int8_t>(WfsDeltaBlock::VT_DATATYPE, static_cast<int8_t>(getDataType()));
    fbb.AddElement<int8_t>(WfsDeltaBlock::VT_BACKENDTYPE, static_cast<int8_t>(getBackendType()));
    fbb.AddElement<int64_t>(WfsDeltaBlock::VT_FILEOFFSET, getFileOffset());
    fbb.AddElement<int64_t>(WfsDeltaBlock::VT_NUMBYTES, getNumBytes());
    // The offset is meaningful only within the caller's builder, which still has to be finished.
    return flatbuffers::Offset<WfsDeltaBlock>(fbb.EndTable(start));
}
