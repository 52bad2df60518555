#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoFilePermission;
class WdoPath;
class WdoXAttr;

// The store layer's description of the entry at a path, filled by the file-system client,
// the object-store client and the tool's walkers, then only read. A new record is
// zero-filled: every number 0, every shared field absent. Times are milliseconds since
// the epoch.
struct WdoFileStatus {
    int32_t type = 0;                     // 1 directory, 2 file, 3 symbolic link
    std::shared_ptr<std::string> fileId;  // inode id in decimal (namespace side)
    int64_t size = 0;
    // The answer that found the file named no length: `size` then reads 0 and is no length.
    bool sizeUnknown = false;
    std::shared_ptr<WdoPath> path;
    std::shared_ptr<std::string> owner;
    std::shared_ptr<std::string> group;
    int64_t mtime = 0;
    int64_t atime = 0;
    std::shared_ptr<std::string> etag;
    int32_t storageState = 0;
    std::shared_ptr<std::string> checksumCrc64;
    std::shared_ptr<std::string> versionId;
    std::shared_ptr<WdoPath> symlink;
    int64_t blockSize = 0;
    int32_t storageClass = 0;   // 1 Standard, 2 IA, 3 Archive, 4 ColdArchive, 5 DeepColdArchive ...
    int32_t restoreStatus = 0;  // 0 none, 1 restoring, 2 restore completed
    std::shared_ptr<std::string> restoreExpires;
    int32_t objectType = 0;  // 0 normal, 1 appendable, 2 multipart, 3 symbolic link
    std::shared_ptr<WdoFilePermission> permission;
    std::shared_ptr<std::string> backendLocation;
    int32_t storagePolicy = 0;
    int32_t fsState = 0;
    int32_t childrenNum = 0;
    int64_t deltaGeneration = 0;
    int16_t replication = 0;
    int32_t versionState = 0;  // 0 latest, 1 older, 2 latest delete marker, 3 older delete marker
    std::shared_ptr<std::string> aclSpec;
    std::shared_ptr<std::vector<std::shared_ptr<WdoXAttr>>> xattrs;

    // The inode id as a number; -1 when it is absent, empty, not a number or out of range.
    int64_t getFileIdInt64() const;
    // "[ InodeInfo <path> id <id> size ... loc <location> ]", absent strings as "<null>"; a path
    // that is no URI (the bare "/dir/f" of the namespace service) as its own text.
    std::string toString() const;
};
