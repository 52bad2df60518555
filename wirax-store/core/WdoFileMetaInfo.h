/*
 * Carries the optional attributes that travel with a create, copy or change request. Setters keep
 * the pointer they are given and getters hand back the same one, so a string or list changed after
 * the call to a setter also changes here. Nothing is validated or locked.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WdoFilePermission;
class WdoXAttr;

// The metadata handed to calls that create, copy or change objects and directories.
// Filled by the caller before the call; times are milliseconds, -1 meaning not set.
class WdoFileMetaInfo {
public:
    using XAttrList = std::vector<std::shared_ptr<WdoXAttr>>;

    WdoFileMetaInfo() = default;

    std::shared_ptr<std::string> getOwner() const { return owner_; }
    void setOwner(std::shared_ptr<std::string> owner) { owner_ = std::move(owner); }
    std::shared_ptr<std::string> getGroup() const { return group_; }
    void setGroup(std::shared_ptr<std::string> group) { group_ = std::move(group); }
    std::shared_ptr<WdoFilePermission> getPermission() const { return permission_; }
    void setPermission(std::shared_ptr<WdoFilePermission> permission) { permission_ = std::move(permission); }
    std::shared_ptr<XAttrList> getXAttrs() const { return xattrs_; }
    void setXAttrs(std::shared_ptr<XAttrList> xattrs) { xattrs_ = std::move(xattrs); }
    std::shared_ptr<std::string> getAclSpec() const { return aclSpec_; }
    void setAclSpec(std::shared_ptr<std::string> aclSpec) { aclSpec_ = std::move(aclSpec); }
    int64_t getMtime() const { return mtime_; }
    void setMtime(int64_t mtime) { mtime_ = mtime; }
    int64_t getAtime() const { return atime_; }
    void setAtime(int64_t atime) { atime_ = atime; }
    int16_t getReplication() const { return replication_; }
    // The parameter is 16 bits wide, so a larger count is narrowed before it gets here: 65537
    // arrives as 1.
    void setReplication(int16_t replication) { replication_ = replication; }
    int64_t getBlockSize() const { return blockSize_; }
    void setBlockSize(int64_t blockSize) { blockSize_ = blockSize; }

private:
    std::shared_ptr<std::string> owner_;
    std::shared_ptr<std::string> group_;
    std::shared_ptr<WdoFilePermission> permission_;
    // The times start at -1 because 0 is a real time, the epoch; code that applies them must test
    // for -1 first.
    int64_t atime_ = -1;
    int64_t mtime_ = -1;
    // Replication and block size start at 0, unlike the times.
    int16_t replication_ = 0;
    int64_t blockSize_ = 0;
    std::shared_ptr<XAttrList> xattrs_;
    std::shared_ptr<std::string> aclSpec_;
};
