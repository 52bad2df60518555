#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The status of one object (or directory of objects) of the block store as the object-store
// adapter reports it. Filled by one request; read-only afterwards. Zero-initialised.
struct WfsKvyFileStatus {
    int32_t type = 0;                    // 1 a plain object, 0 a directory
    std::shared_ptr<std::string> owner;  // never filled by the adapter
    int64_t length = 0;
    std::shared_ptr<std::string> path;  // the full object URL
    int64_t mtime = 0;
    int64_t accessTime = 0;                     // never filled by the adapter
    int32_t restoreState = 0;                   // 0 none, 1 restoring, 2 restored
    std::shared_ptr<std::string> storageClass;  // a known class's name; empty for any other class or none
    // The class as the object's own header names it when that is no class the tool knows
    // (storageClass is then empty); null for a known class, and where the store names none
    // (a directory).
    std::shared_ptr<std::string> unknownClass;
    // Why the class could not be read, when only the object's own header could tell it and
    // reading that header failed (storageClass is then empty, and means no class); null
    // when the class was read.
    std::shared_ptr<std::string> classFailure;
    std::shared_ptr<std::string> expires;  // never filled by the adapter
    std::shared_ptr<std::string> restoreExpires;
};
