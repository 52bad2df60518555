/*
 * Converts delta blocks between their in-memory values and the stored WfsDeltaBlock table. On the
 * way in, decodeFromBackend verifies the outer buffer, fromProto checks the nested import records
 * and copies the fields, and a missing location is then replaced by the default. On the way out,
 * toProto fills a wrapper and encodes the import records into nested bytes. The delta generation
 * is not stored, so a decoded block has -1 until a caller sets it.
 */
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

// A present, non-empty nested buffer must decode: a dropped import record would make an
// imported block look like a written one.
template <typename Proto>
std::shared_ptr<WfsStatus> deltaCheckNested(const std::shared_ptr<std::string>& bytes, const char* what) {
    // A block without an import record is valid, so missing bytes pass here and are not handed to
    // the verifier.
    if (!bytes || bytes->empty()) {
        return WfsStatus::OK();
    }
    auto status = Proto::verify(bytes);
    if (!status->ok()) {
        // The prefix tells which of the two nested records failed, which the inner message alone
        // need not show.
        return WfsStatus::Corruption(std::string(what) + " of delta block: " + status->getMessage());
    }
    return status;
}

}  // namespace

WfsDeltaBlockInfo::WfsDeltaBlockInfo()
    : backendLocation(std::make_shared<std::string>(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION)) {}

// A field added to the class must be added to this list too, or copies silently get its default.
// The parameter is a non-const reference, so const blocks and temporaries cannot be copied this
// way.
WfsDeltaBlockInfo::WfsDeltaBlockInfo(WfsDeltaBlockInfo& other)
    : fileOffset(other.fileOffset),
      numBytes(other.numBytes),
      backendType(other.backendType),
      dataType(other.dataType),
      deltaGeneration(other.deltaGeneration),
      backendLocation(other.backendLocation),
      migrateImportBlock(other.migrateImportBlock),
      objImportBlock(other.objImportBlock) {}

std::shared_ptr<std::string> WfsDeltaBlockInfo::getDataTypeStr() const {
    return std::make_shared<std::string>(EnumNameWfsDataType(dataType));
}

std::shared_ptr<std::string> WfsDeltaBlockInfo::getBackendTypeStr() const {
    return std::make_shared<std::string>(EnumNameWfsBackendType(backendType));
}

std::shared_ptr<std::string> WfsDeltaBlockInfo::toString() const {
    auto text = std::make_shared<std::string>();
    text->reserve(2000);
    text->append("[ DT: ").append(EnumNameWfsDataType(dataType));
    // The second number is a length, not an end: offset 4096 with 512 bytes prints "range 4096 ~
    // 512".
    text->append(" range ").append(std::to_string(fileOffset)).append(" ~ ").append(std::to_string(numBytes));
    text->append(" BT: ").append(EnumNameWfsBackendType(backendType));
    // The default of -1 means no generation was set and is left out; generation 0 is printed.
    if (deltaGeneration >= 0) {
        text->append(" DG: ").append(std::to_string(deltaGeneration));
    }
    text->append(" loc: ").append(wcomOrNull(backendLocation));
    if (migrateImportBlock) {
        auto inodeId = migrateImportBlock->getInodeId();
        text->append(" migrateId: ").append(wcomOrNull(inodeId));
    }
    if (objImportBlock) {
        auto md5 = objImportBlock->getMd5();
        text->append(" objImportBlock: md5 ").append(wcomOrNull(md5));
    }
    text->append(" ]");
    return text;
}

std::shared_ptr<WfsDeltaBlockProto> WfsDeltaBlockInfo::toProto() const {
    auto proto = std::make_shared<WfsDeltaBlockProto>();
    proto->setNumBytes(numBytes);
    proto->setFileOffset(fileOffset);
    proto->setBackendType(backendType);
    proto->setDataType(dataType);
    proto->setBackendLocation(backendLocation);
    // Without a record the wrapper's field stays unset, which reads back as null and passes the
    // check in fromProto.
    if (migrateImportBlock) {
        proto->setMigrateImportBlock(migrateImportBlock->encode());
    }
    if (objImportBlock) {
        proto->setObjImportBlock(objImportBlock->encode());
    }
    return proto;
}

std::shared_ptr<WfsDeltaBlockInfo> WfsDeltaBlockInfo::fromProto(WfsDeltaBlockProto& proto,
                                                                std::shared_ptr<WfsStatus>& status) {
    status = deltaCheckNested<WfsMigrateImportBlockInfoProto>(proto.getMigrateImportBlock(), "migrate-import record");
    // The second check runs only after the first passes, so the status describes the first damaged
    // record found.
    if (status->ok()) {
        status = deltaCheckNested<WfsObjImportBlockInfoProto>(proto.getObjImportBlock(), "object-import record");
    }
    if (!status->ok()) {
        return nullptr;
    }
    auto block = std::make_shared<WfsDeltaBlockInfo>();
    block->backendType = proto.getBackendType();
    block->dataType = proto.getDataType();
    block->fileOffset = proto.getFileOffset();
    block->numBytes = proto.getNumBytes();
    // Overwrites the default location set by the constructor, possibly with null.
    block->backendLocation = proto.getBackendLocation();
    block->migrateImportBlock = proto.getMigrateImportBlockInfo();
    block->objImportBlock = proto.getObjImportBlockInfo();
    return block;
}

std::shared_ptr<WfsDeltaBlockInfo> WfsDeltaBlockInfo::decodeFromBackend(const std::shared_ptr<std::string>& buffer) {
    // The status is dropped, so null is the only sign of failure for callers of this overload.
    std::shared_ptr<WfsStatus> status;
    return decodeFromBackend(buffer, status);
}

std::shared_ptr<WfsDeltaBlockInfo> WfsDeltaBlockInfo::decodeFromBackend(const std::shared_ptr<std::string>& buffer,
                                                                        std::shared_ptr<WfsStatus>& status) {
    status = WfsDeltaBlockProto::verify(buffer);
    if (!status->ok()) {
        return nullptr;
    }
    // fromData repeats the verification that just passed, so the result is used without a null
    // check.
    auto proto = WfsDeltaBlockProto::fromData(buffer);
    auto block = fromProto(*proto, status);
    // fromProto has already set the status to the reason.
    if (!block) {
        return nullptr;
    }
    // Done here and not in fromProto, whose other callers get the location as stored.
    if (!block->backendLocation || block->backendLocation->empty()) {
        block->backendLocation = std::make_shared<std::string>(WfsConstant::KVY_DEFAULT_BACKEND_LOCATION);
    }
    return block;
}
