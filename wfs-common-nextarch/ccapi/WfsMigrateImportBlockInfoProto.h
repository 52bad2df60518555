#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The import record of a block imported by migration, and the wrapper of its stored table
// WfsMigrateImportBlockInfo. Built empty and filled, or read lazily from a stored buffer.
// Not safe for concurrent use: getters fill caches.
class WfsMigrateImportBlockInfoProto {
public:
    WfsMigrateImportBlockInfoProto() = default;

    // A wrapper over the buffer (shared, not copied), or null when the buffer is null, empty
    // or fails verification.
    static std::shared_ptr<WfsMigrateImportBlockInfoProto> fromData(const std::shared_ptr<std::string>& buffer);
    // Why fromData would refuse the buffer; OK when it would take it.
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    std::shared_ptr<std::string> getInodeId();
    void setInodeId(std::shared_ptr<std::string> inodeId);

    // The stored buffer when nothing changed, else a newly built one.
    std::shared_ptr<std::string> encode();

private:
    std::shared_ptr<std::string> data_;
    const WfsMigrateImportBlockInfo* table_ = nullptr;
    bool dirty_ = true;
    bool inodeIdRead_ = false;
    std::shared_ptr<std::string> inodeId_;
};
