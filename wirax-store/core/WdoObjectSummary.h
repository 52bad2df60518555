#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Restore states of an archived object; WdoFileStatus uses the same numbers.
enum WdoRestoreStatus : int32_t {
    WDO_RESTORE_STATUS_UNKNOWN = 0,    // no restore requested, or none reported
    WDO_RESTORE_STATUS_RESTORING = 1,  // a restore is under way
    WDO_RESTORE_STATUS_COMPLETED = 2,  // the restored copy is readable
};

// One entry of an object listing (list objects, list object versions). Built by the
// reader of a listing answer and only read afterwards.
class WdoObjectSummary {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // The last-modified time of an entry whose listing gave no readable time: not a time
    // (every time read from a listing is a whole number of seconds, so -1 ms never is one).
    static constexpr int64_t UNKNOWN_TIME = -1;

    StringPtr getKey() const { return key_; }
    void setKey(StringPtr key) { key_ = std::move(key); }
    StringPtr getEtag() const { return etag_; }
    void setEtag(StringPtr etag) { etag_ = std::move(etag); }
    StringPtr getStorageClass() const { return storageClass_; }
    void setStorageClass(StringPtr storageClass) { storageClass_ = std::move(storageClass); }
    StringPtr getVersionId() const { return versionId_; }
    void setVersionId(StringPtr versionId) { versionId_ = std::move(versionId); }
    int64_t getSize() const { return size_; }
    void setSize(int64_t size) { size_ = size; }
    bool isLatest() const { return isLatest_; }
    void setIsLatest(bool isLatest) { isLatest_ = isLatest; }
    StringPtr getType() const { return type_; }
    void setType(StringPtr type) { type_ = std::move(type); }
    int getRestoreStatus() const { return restoreStatus_; }
    void setRestoreStatus(int restoreStatus) { restoreStatus_ = restoreStatus; }
    StringPtr getRestoreExpires() const { return restoreExpires_; }
    void setRestoreExpires(StringPtr restoreExpires) { restoreExpires_ = std::move(restoreExpires); }
    // Milliseconds since the epoch, or UNKNOWN_TIME.
    int64_t getLastModified() const { return lastModified_; }
    void setLastModified(int64_t lastModified) { lastModified_ = lastModified; }
    bool isDeleteMarker() const { return isDeleteMarker_; }
    void setIsDeleteMarker(bool isDeleteMarker) { isDeleteMarker_ = isDeleteMarker; }
    StringPtr getOwnerId() const { return ownerId_; }
    void setOwnerId(StringPtr ownerId) { ownerId_ = std::move(ownerId); }
    StringPtr getOwnerDisplayName() const { return ownerDisplayName_; }
    void setOwnerDisplayName(StringPtr ownerDisplayName) { ownerDisplayName_ = std::move(ownerDisplayName); }

    // A non-empty key ending in "/" with size 0.
    bool isDir() const;
    // The type text is exactly "Symlink".
    bool isSymlink() const;
    bool isRestoring() const { return restoreStatus_ == WDO_RESTORE_STATUS_RESTORING; }
    bool isRestoreCompleted() const { return restoreStatus_ == WDO_RESTORE_STATUS_COMPLETED; }
    bool isRestoreStarted() const { return restoreStatus_ != WDO_RESTORE_STATUS_UNKNOWN; }

private:
    StringPtr key_;
    StringPtr etag_;
    StringPtr storageClass_;
    StringPtr versionId_;
    int64_t size_ = 0;
    bool isLatest_ = true;
    StringPtr type_;
    int32_t restoreStatus_ = WDO_RESTORE_STATUS_UNKNOWN;
    StringPtr restoreExpires_;
    int64_t lastModified_ = 0;  // milliseconds since the epoch
    bool isDeleteMarker_ = false;
    StringPtr ownerId_;
    StringPtr ownerDisplayName_;
};
