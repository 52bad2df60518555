#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsDeltaBlock_generated.h"

// Where the bytes of one slice of a read map come from.
enum class SliceType : int32_t { Normal = 0, MigrateImport = 1, ObjDataImport = 2 };

// One slice of a read map: the file range [start, start + length) and the source it is read
// from, at blockOffset inside that source. Block slices name a file block (isDelta false);
// every other slice (delta, object-import, migrate-import, zero) has isDelta true and
// blockId -1. Shared and not changed once the read map that made it is built.
class WfsReadSlice {
public:
    WfsReadSlice() = default;
    // Copies every field; the strings are shared with the original.
    WfsReadSlice(const WfsReadSlice& other) = default;
    WfsReadSlice& operator=(const WfsReadSlice&) = default;
    virtual ~WfsReadSlice() = default;

    // "Normal", "MigrateImport", "ObjDataImport", or "unknown" for any other value.
    std::shared_ptr<std::string> getSliceTypeStr() const;
    int64_t end() const { return start + length; }

    int64_t length = 0;
    int64_t start = 0;
    int64_t blockOffset = 0;
    std::shared_ptr<std::string> location;
    int64_t blockId = -1;
    WfsBackendType backendType = WfsBackendType::LOCAL;
    bool isDelta = false;
    int64_t deltaGeneration = 0;
    int32_t index = 0;
    WfsDataType dataType = WfsDataType::NORMAL;
    SliceType sliceType = SliceType::Normal;
    // The migrate id naming the piece objects of a migrate-import slice.
    std::shared_ptr<std::string> logicalFileId;
};

// One line: "DeltaBlock  name <gen>/<index> DT .. ST .. LFID .." or "Block  blockId .. type ..",
// then " range <start> ~ <length> bo <blockOffset> loc <location>".
std::ostream& operator<<(std::ostream& out, const WfsReadSlice& slice);
