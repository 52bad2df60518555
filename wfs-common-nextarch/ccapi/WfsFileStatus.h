#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsFileEncryptionInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatusExtendedInfo.h"
#include "wirax-store/core/WdoFilePermission.h"

// One inode as the namespace service describes it. Built once (by the response reader, a
// response or a conversion), then passed around by shared pointer; setters are not meant to
// run while another thread reads the record.
class WfsFileStatus {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Every shared field absent, every number 0, backend location the default.
    WfsFileStatus();
    WfsFileStatus(int64_t length, bool isdir, int32_t replication, int64_t blockSize, int64_t modificationTime,
                  int64_t accessTime, std::shared_ptr<WdoFilePermission> permission, StringPtr owner, StringPtr group,
                  StringPtr path, uint64_t fileId, int32_t childrenNum, int64_t deltaGeneration,
                  StringPtr backendLocation);
    // A negative mode selects 0777 for a directory and 0666 for a file.
    WfsFileStatus(int64_t length, bool isdir, int32_t replication, int64_t blockSize, int64_t modificationTime,
                  int64_t accessTime, int16_t mode, StringPtr owner, StringPtr group, StringPtr path, uint64_t fileId,
                  int32_t childrenNum, int64_t deltaGeneration, StringPtr backendLocation);
    virtual ~WfsFileStatus() = default;

    int64_t getLen() const { return length; }
    void setLen(int64_t v) { length = v; }
    bool isDir() const { return isdir; }
    void setIsdir(bool v) { isdir = v; }
    int64_t getBlockSize() const { return blockSize; }
    void setBlockSize(int64_t v) { blockSize = v; }
    int16_t getReplication() const { return replication; }
    void setReplication(short v) { replication = v; }
    int64_t getModificationTime() const { return modificationTime; }
    void setModificationTime(int64_t v) { modificationTime = v; }
    int64_t getAccessTime() const { return accessTime; }
    void setAccessTime(int64_t v) { accessTime = v; }
    const std::shared_ptr<WdoFilePermission>& getPermission() const { return permission; }
    void setPermission(std::shared_ptr<WdoFilePermission> v) { permission = std::move(v); }
    const StringPtr& getOwner() const { return owner; }
    void setOwner(StringPtr v) { owner = std::move(v); }
    const StringPtr& getGroup() const { return group; }
    void setGroup(StringPtr v) { group = std::move(v); }
    const StringPtr& getLocalName() const { return localName; }
    StringPtr getPath() const { return localName; }
    void setPath(StringPtr v) { localName = std::move(v); }
    StringPtr getFullName() const { return fullName; }
    void setFullName(StringPtr v) { fullName = std::move(v); }
    const StringPtr& getSymlinklink() const { return symlink; }
    StringPtr getSymlinklinkInBytes() const { return symlink; }
    // Keeps an earlier target when the new one is absent or empty.
    void setSymlink(StringPtr target);
    uint64_t getFileId() const { return fileId; }
    void setFileId(unsigned long v) { fileId = v; }
    const std::shared_ptr<WfsFileEncryptionInfo>& getFileEncryptionInfo() const { return fileEncryptionInfo; }
    int32_t getChildrenNum() const { return childrenNum; }
    void setChildrenNum(int32_t v) { childrenNum = v; }
    int32_t getStoragePolicy() const { return storagePolicy; }
    void setStoragePolicy(int32_t v) { storagePolicy = v; }
    int32_t getFsState() const { return fsState; }
    void setFsState(int32_t v) { fsState = v; }
    int32_t getStorageState() const { return storageState; }
    void setStorageState(int32_t v) { storageState = v; }
    int64_t getDeltaGeneration() const { return deltaGeneration; }
    void setDeltaGeneration(int64_t v) { deltaGeneration = v; }
    const StringPtr& getBackendLocation() const { return backendLocation; }
    void setBackendLocation(StringPtr v) { backendLocation = std::move(v); }
    const std::shared_ptr<WfsFileStatusExtendedInfo>& getExtendedInfo() const { return extendedInfo; }
    void setExtendedInfo(std::shared_ptr<WfsFileStatusExtendedInfo> v) { extendedInfo = std::move(v); }

    bool isSymlink() const { return symlink && !symlink->empty(); }
    // A plain file: neither a directory nor a symbolic link.
    bool hasBlockSize() const { return !isdir && !isSymlink(); }
    bool isEmptyLocalName() const { return !localName || localName->empty(); }
    // The stored full name, else parent + "/" + local name, else the parent.
    StringPtr getFullName(const StringPtr& parent) const;
    std::string toString() const;

private:
    StringPtr localName;
    StringPtr fullName;
    StringPtr symlink;
    int64_t length = 0;
    bool isdir = false;
    int16_t replication = 0;
    int64_t blockSize = 0;
    int64_t modificationTime = 0;
    int64_t accessTime = 0;
    std::shared_ptr<WdoFilePermission> permission;
    StringPtr owner;
    StringPtr group;
    uint64_t fileId = 0;
    std::shared_ptr<WfsFileEncryptionInfo> fileEncryptionInfo;
    int32_t childrenNum = 0;
    int32_t storagePolicy = 0;
    int32_t fsState = 0;
    int32_t storageState = 0;
    int64_t deltaGeneration = 0;
    StringPtr backendLocation;
    std::shared_ptr<WfsFileStatusExtendedInfo> extendedInfo;
};
