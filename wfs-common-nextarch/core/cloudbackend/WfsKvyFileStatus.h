#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The status of one object (or directory of objects) of the block store as the object-store
// adapter reports it. Filled by one request; read-only afterwards.
struct WfsKvyFileStatus {
    int32_t type = 0;  // 1 a plain object, 0 a directory
    int64_t length = 0;
    std::shared_ptr<std::string> path;  // the full object URL
    int64_t modificationTime = 0;
    std::shared_ptr<std::string> storageClass;
    int32_t restoreState = 0;  // 0 none, 1 restoring, 2 restored
};
