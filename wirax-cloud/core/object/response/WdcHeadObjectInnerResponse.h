#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoFileMetaInfo;

// What a HEAD of an object tells: size, modification time, ETag, storage class, the CRC-32
// meta value and CRC-64, Content-MD5, next append position, version id, restore state and
// expiry, object type and the file meta info. The dialect classes read their own headers;
// the predicates classify storage class and restore state. Fields stay at their defaults
// (0, null) until a successful exchange is parsed. One thread at a time.
class WdcHeadObjectInnerResponse : public WdcObjectHttpResponse {
public:
    enum ObjectTypeCode { NORMAL = 0, APPENDABLE = 1, MULTIPART = 2, SYMLINK = 3 };
    // Restore state: 0 no restore information, 1 restoring, 2 restored.
    static constexpr int RESTORING = 1;
    static constexpr int RESTORED = 2;

    virtual bool isRestoreCompleted() { return restoreState == RESTORED; }
    virtual bool isRestoring() { return restoreState == RESTORING; }
    virtual bool isRestoreStarted() { return restoreState != 0; }
    virtual bool isArchive() { return classIs("Archive"); }
    virtual bool isColdArchive() { return classIs("ColdArchive"); }
    virtual bool isDeepColdArchive() { return classIs("DeepColdArchive"); }
    virtual void parseXml(HeaderMap& /*headers*/) {}

    int64_t getLastModifyTime() const { return lastModifyTime; }
    void setLastModifyTime(int64_t v) { lastModifyTime = v; }
    // The length; 0 when the answer carried none (isSizeKnown tells).
    int64_t getSize() const { return size; }
    void setSize(int64_t v) {
        size = v;
        sizeKnown = true;
    }
    // Whether the answer carried the object's length (a HEAD may leave Content-Length off).
    bool isSizeKnown() const { return sizeKnown; }
    int getRestoreState() const { return restoreState; }
    void setRestoreState(int v) { restoreState = v; }
    StringPtr getEtag() const { return etag; }
    void setEtag(StringPtr v) { etag = std::move(v); }
    StringPtr getStorageClass() const { return storageClass; }
    void setStorageClass(StringPtr v) { storageClass = std::move(v); }
    StringPtr getChecksumCrc32() const { return checksumCrc32; }
    void setChecksumCrc32(StringPtr v) { checksumCrc32 = std::move(v); }
    StringPtr getChecksumCrc64() const { return checksumCrc64; }
    void setChecksumCrc64(StringPtr v) { checksumCrc64 = std::move(v); }
    StringPtr getChecksumMd5() const { return checksumMd5; }
    void setChecksumMd5(StringPtr v) { checksumMd5 = std::move(v); }
    StringPtr getNextPosition() const { return nextPosition; }
    void setNextPosition(StringPtr v) { nextPosition = std::move(v); }
    StringPtr getVersionId() const { return versionId; }
    void setVersionId(StringPtr v) { versionId = std::move(v); }
    StringPtr getExpires() const { return expires; }
    void setExpires(StringPtr v) { expires = std::move(v); }
    int getObjectTypeCode() const { return objectTypeCode; }
    std::shared_ptr<WdoFileMetaInfo> getMetaInfo() const { return metaInfo; }
    void setMetaInfo(std::shared_ptr<WdoFileMetaInfo> v) { metaInfo = std::move(v); }

    // The state and expiry of a restore header ('ongoing-request="false", expiry-date="..."'):
    // "true" anywhere gives 1, else "false" gives 2; the expiry is the text after
    // "expiry-date=" without its quotes. An absent or empty header leaves both unchanged.
    void readRestoreHeader(const StringPtr& value, bool withExpiry);
    // The length from the field `name` of the answer: known only when the field is there and
    // reads as a length; absent (a HEAD may leave it off) it stays unknown, never 0.
    void readLength(const HeaderMap& headers, const std::string& name);

protected:
    bool classIs(const char* name) const { return storageClass && *storageClass == name; }

    int64_t lastModifyTime = 0;
    int64_t size = 0;
    bool sizeKnown = false;
    int restoreState = 0;
    StringPtr etag;
    StringPtr storageClass;
    StringPtr checksumCrc32;
    StringPtr checksumCrc64;
    StringPtr checksumMd5;
    StringPtr nextPosition;
    StringPtr versionId;
    StringPtr expires;
    int objectTypeCode = NORMAL;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};
