#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsMigrateImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// Wrapper of the stored table WfsDeltaBlock: one delta block. Created empty to be filled,
// over a stored buffer by fromData, or as an element view of a WfsDeltaBlocks buffer (it then
// shares its parent's buffer). Fields are decoded on first read and cached. Not safe for
// concurrent use: getters fill caches.
class WfsDeltaBlockProto {
public:
    WfsDeltaBlockProto() = default;
    // An element view of a table inside `data`; marked dirty so that it is rebuilt.
    WfsDeltaBlockProto(std::shared_ptr<std::string> data, const WfsDeltaBlock* table);

    // A wrapper over a buffer whose root is a WfsDeltaBlock (shared, not copied), or null
    // when the buffer is null, empty or fails verification.
    static std::shared_ptr<WfsDeltaBlockProto> fromData(const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    int64_t getNumBytes();
    void setNumBytes(int64_t numBytes);
    int64_t getFileOffset();
    void setFileOffset(int64_t fileOffset);
    WfsBackendType getBackendType();
    void setBackendType(WfsBackendType backendType);
    WfsDataType getDataType();
    void setDataType(WfsDataType dataType);
    std::shared_ptr<std::string> getBackendLocation();
    void setBackendLocation(std::shared_ptr<std::string> backendLocation);
    // The nested buffers' bytes, as stored.
    std::shared_ptr<std::string> getMigrateImportBlock();
    void setMigrateImportBlock(std::shared_ptr<std::string> bytes);
    std::shared_ptr<std::string> getObjImportBlock();
    void setObjImportBlock(std::shared_ptr<std::string> bytes);

    // The nested records decoded from those bytes; null when absent or when the bytes fail
    // verification (the bytes getter still returns them).
    std::shared_ptr<WfsMigrateImportBlockInfoProto> getMigrateImportBlockInfo();
    std::shared_ptr<WfsObjImportBlockInfoProto> getObjImportBlockInfo();

    // Builds this block's table into the caller's builder; the four scalars are always written.
    flatbuffers::Offset<WfsDeltaBlock> toOffset(flatbuffers::FlatBufferBuilder& fbb);

private:
    std::shared_ptr<std::string> data_;
    const WfsDeltaBlock* table_ = nullptr;
    bool dirty_ = true;
    std::optional<int64_t> numBytes_;
    std::optional<int64_t> fileOffset_;
    std::optional<WfsBackendType> backendType_;
    std::optional<WfsDataType> dataType_;
    std::optional<std::shared_ptr<std::string>> backendLocation_;
    std::optional<std::shared_ptr<std::string>> migrateImportBlock_;
    std::optional<std::shared_ptr<WfsMigrateImportBlockInfoProto>> migrateImportBlockInfo_;
    std::optional<std::shared_ptr<std::string>> objImportBlock_;
    std::optional<std::shared_ptr<WfsObjImportBlockInfoProto>> objImportBlockInfo_;
};
