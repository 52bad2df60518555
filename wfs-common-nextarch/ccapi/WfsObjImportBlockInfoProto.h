#pragma once

#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// The import record of a block imported from an existing object, and the wrapper of its stored table
// WfsObjImportBlockInfo. Built empty and filled, or read lazily from a stored buffer.
// Not safe for concurrent use: getters fill caches.
class WfsObjImportBlockInfoProto {
public:
    WfsObjImportBlockInfoProto() = default;

    // A wrapper over the buffer (shared, not copied), or null when the buffer is null, empty
    // or fails verification.
    static std::shared_ptr<WfsObjImportBlockInfoProto> fromData(const std::shared_ptr<std::string>& buffer);
    // Why fromData would refuse the buffer; OK when it would take it.
    static std::shared_ptr<WfsStatus> verify(const std::shared_ptr<std::string>& buffer);

    std::shared_ptr<std::string> getMd5();
    void setMd5(std::shared_ptr<std::string> md5);

    // The stored buffer when nothing changed, else a newly built one.
    std::shared_ptr<std::string> encode();

private:
    std::shared_ptr<std::string> data_;
    const WfsObjImportBlockInfo* table_ = nullptr;
    bool dirty_ = true;
    bool md5Read_ = false;
    std::shared_ptr<std::string> md5_;
};
