#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileStatus.h"

// One slice object of a composed block: its index in the block, its object URL, its length,
// and the status of its checksum meta object (empty when it has none).
struct WfsBlockSlice {
    int32_t index = 0;
    std::shared_ptr<std::string> path;
    int64_t size = 0;
    std::shared_ptr<WfsKvyFileStatus> crcFileStatus;
};
