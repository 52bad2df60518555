#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlockProto.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsMigrateImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsObjImportBlockInfoProto.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// One delta block: a byte range of a file stored apart from the file's normal blocks, with
// where its data lives and, for an imported block, its import record. A plain value; copies
// share the location string and the import records. One thread at a time.
class WfsDeltaBlockInfo {
public:
    WfsDeltaBlockInfo();
    WfsDeltaBlockInfo(WfsDeltaBlockInfo& other);
    virtual ~WfsDeltaBlockInfo() = default;

    int64_t getFileOffset() const { return fileOffset; }
    void setFileOffset(int64_t v) { fileOffset = v; }
    int64_t getNumBytes() const { return numBytes; }
    void setNumBytes(int64_t v) { numBytes = v; }
    WfsBackendType getBackendType() const { return backendType; }
    void setBackendType(WfsBackendType v) { backendType = v; }
    WfsDataType getDataType() const { return dataType; }
    void setDataType(WfsDataType v) { dataType = v; }
    int64_t getDeltaGeneration() const { return deltaGeneration; }
    void setDeltaGeneration(int64_t v) { deltaGeneration = v; }
    std::shared_ptr<std::string> getBackendLocation() const { return backendLocation; }
    void setBackendLocation(std::shared_ptr<std::string> v) { backendLocation = std::move(v); }
    std::shared_ptr<WfsMigrateImportBlockInfoProto> getMigrateImportBlock() const { return migrateImportBlock; }
    void setMigrateImportBlock(std::shared_ptr<WfsMigrateImportBlockInfoProto> v) { migrateImportBlock = std::move(v); }
    std::shared_ptr<WfsObjImportBlockInfoProto> getObjImportBlock() const { return objImportBlock; }
    void setObjImportBlock(std::shared_ptr<WfsObjImportBlockInfoProto> v) { objImportBlock = std::move(v); }

    // Names from the enumerations' tables; the empty string for a value without a name.
    std::shared_ptr<std::string> getDataTypeStr() const;
    std::shared_ptr<std::string> getBackendTypeStr() const;
    std::shared_ptr<std::string> toString() const;

    // The block's WfsDeltaBlock wrapper; the delta generation is not part of it.
    std::shared_ptr<WfsDeltaBlockProto> toProto() const;
    // The block stored in a WfsDeltaBlock buffer, or null when the buffer is null, empty or
    // damaged (a damaged import record included).
    static std::shared_ptr<WfsDeltaBlockInfo> decodeFromBackend(const std::shared_ptr<std::string>& buffer);
    static std::shared_ptr<WfsDeltaBlockInfo> decodeFromBackend(const std::shared_ptr<std::string>& buffer,
                                                                std::shared_ptr<WfsStatus>& status);
    // The values of one stored element, exactly as stored (no default location); null with
    // a Corruption status when an import record is damaged.
    static std::shared_ptr<WfsDeltaBlockInfo> fromProto(WfsDeltaBlockProto& proto, std::shared_ptr<WfsStatus>& status);

private:
    int64_t fileOffset = 0;
    int64_t numBytes = 0;
    WfsBackendType backendType = WfsBackendType::LOCAL;
    WfsDataType dataType = WfsDataType::NORMAL;
    int64_t deltaGeneration = -1;
    std::shared_ptr<std::string> backendLocation;
    std::shared_ptr<WfsMigrateImportBlockInfoProto> migrateImportBlock;
    std::shared_ptr<WfsObjImportBlockInfoProto> objImportBlock;
};
