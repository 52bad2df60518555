#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-base/core/WcomEmptyTexts.h"

class WdoFileMetaInfo;

// What lies at a path of the object store: a file (the object whose key is the path), a
// directory (marker, S3 folder object, implicit prefix or the root) and what the answer
// that decided it told. Text fields start as empty strings; numbers at -1 where the store
// did not say (modifyTime stays -1 for an implicit directory).
class WdcGetFileStatusInnerResponse {
public:
    using StringPtr = std::shared_ptr<std::string>;

    // Every text starts empty, each a string of its own, made in one block.
    WdcGetFileStatusInnerResponse() {
        auto texts = wcomEmptyTexts<9>();
        name = std::move(texts[0]);
        etag = std::move(texts[1]);
        versionId = std::move(texts[2]);
        storageClass = std::move(texts[3]);
        checksumCrc32 = std::move(texts[4]);
        checksumCrc64 = std::move(texts[5]);
        checksumMd5 = std::move(texts[6]);
        requestId = std::move(texts[7]);
        restoreExpires = std::move(texts[8]);
    }
    virtual ~WdcGetFileStatusInnerResponse() = default;

    bool getIsFolder() const { return isFolder; }
    void setIsFolder(bool v) { isFolder = v; }
    bool getIsSymlink() const { return isSymlink; }
    void setIsSymlink(bool v) { isSymlink = v; }
    const StringPtr& getName() const { return name; }
    void setName(StringPtr v) { name = std::move(v); }
    const StringPtr& getEtag() const { return etag; }
    void setEtag(StringPtr v) { etag = std::move(v); }
    const StringPtr& getVersionId() const { return versionId; }
    void setVersionId(StringPtr v) { versionId = std::move(v); }
    int64_t getModifyTime() const { return modifyTime; }
    void setModifyTime(int64_t v) { modifyTime = v; }
    int64_t getSize() const { return size; }
    void setSize(int64_t v) { size = v; }
    const StringPtr& getStorageClass() const { return storageClass; }
    void setStorageClass(StringPtr v) { storageClass = std::move(v); }
    const StringPtr& getChecksumCrc32() const { return checksumCrc32; }
    void setChecksumCrc32(StringPtr v) { checksumCrc32 = std::move(v); }
    const StringPtr& getChecksumCrc64() const { return checksumCrc64; }
    void setChecksumCrc64(StringPtr v) { checksumCrc64 = std::move(v); }
    const StringPtr& getChecksumMd5() const { return checksumMd5; }
    void setChecksumMd5(StringPtr v) { checksumMd5 = std::move(v); }
    const StringPtr& getRequestId() const { return requestId; }
    void setRequestId(StringPtr v) { requestId = std::move(v); }
    int getRestoreStatus() const { return restoreStatus; }
    void setRestoreStatus(int v) { restoreStatus = v; }
    const StringPtr& getRestoreExpires() const { return restoreExpires; }
    void setRestoreExpires(StringPtr v) { restoreExpires = std::move(v); }
    const std::shared_ptr<WdoFileMetaInfo>& getMetaInfo() const { return metaInfo; }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> v) { metaInfo = std::move(v); }

    // 0 normal, 1 appendable, 2 multipart, 3 symbolic link (HeadObject in the Kvy dialect).
    int objectType = 0;
    // Whether the answer that found a file carried its length (a HEAD may leave it off, and
    // the size then reads 0), and the CRC-64 it gave (null when none): what tells this object
    // from another. The CRC-64 field above stays as each probe fills it.
    bool sizeKnown = false;
    StringPtr identityCrc64;

private:
    bool isFolder = false;
    bool isSymlink = false;
    StringPtr name;
    StringPtr etag;
    StringPtr versionId;
    int64_t modifyTime = -1;
    int64_t size = -1;
    StringPtr storageClass;
    StringPtr checksumCrc32;
    StringPtr checksumCrc64;
    StringPtr checksumMd5;
    StringPtr requestId;
    // 0 none, 1 restore in progress, 2 restored.
    int restoreStatus = 0;
    StringPtr restoreExpires;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};
