#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

class WdoFileMetaInfo;

// CopyObject: a PUT on the destination whose copy-source header names the source, in the
// dialect's own words. The copy source is "/<bucket>/<key encoded with '/' as %2F>", with
// "?versionId=<encoded id>" when a source version is asked for (a version id on the
// destination would address the destination, and the store would copy the latest source).
// The storage class, CRC-32 and meta-info setters write their headers at once; a
// non-empty CRC-32 or meta info turns the metadata directive on unless the caller set it.
// The dialects differ only in the names (see the dialect classes). One exchange.
class WdcCopyObjectInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcCopyObjectInnerRequest(std::string label);

    void setSrcBucket(StringPtr v) { srcBucket = std::move(v); }
    StringPtr getSrcBucket() const { return srcBucket; }
    void setSrcObject(StringPtr v) { srcObject = std::move(v); }
    StringPtr getSrcObject() const { return srcObject; }
    void setDstBucket(StringPtr v) { setBucket(std::move(v)); }
    StringPtr getDstBucket() const { return getBucket(); }
    void setDstObject(StringPtr v) { setObject(std::move(v)); }
    StringPtr getDstObject() const { return getObject(); }
    virtual void setStorageClass(StringPtr v) { storageClass = std::move(v); }
    StringPtr getStorageClass() const { return storageClass; }
    // The source version to copy.
    void setVersionId(StringPtr v) { versionId = std::move(v); }
    StringPtr getVersionId() const { return versionId; }
    void setForbidOverwrite(bool v) { forbidOverwrite = v; }
    bool isForbidOverwrite() const { return forbidOverwrite; }
    void setTaggingDirective(bool v) { taggingDirective = v; }
    bool isTaggingDirective() const { return taggingDirective; }
    void setMetadataDirective(bool v) {
        metadataDirective = v;
        metadataDirectiveSet = true;
    }
    bool isMetadataDirective() const { return metadataDirective; }
    void setChecksum(const StringPtr& crc32);
    // The source must still carry this ETag, or the store refuses the copy (412): a copy onto
    // itself that rewrites metadata must not undo a write made since the metadata was read.
    void setSourceIfMatch(const StringPtr& etag);
    // One further user-metadata value under its full header name ("x-kvy-meta-..." or
    // "x-amz-meta-..."), kept when the metadata is replaced.
    void setUserMeta(const std::string& header, const StringPtr& value);
    // A meta info that cannot be encoded is logged and leaves the request unchanged.
    void setMetaInfo(const std::shared_ptr<WdoFileMetaInfo>& metaInfo);
    virtual void prepareRequest() {}

    // "/<bucket>/<encoded key>[?versionId=<encoded id>]" in the dialect's encoding: the Kvy
    // store wants every byte of the key encoded; S3 stores read it as a path whose '/' may
    // stay ('%2F' is not decoded by every S3 server). UploadPartCopy names its source alike.
    static StringPtr copySourceOf(WdcObjectType dialect, const StringPtr& bucket, const StringPtr& key,
                                  const StringPtr& versionId);

protected:
    StringPtr copySource() const { return copySourceOf(getObjectType(), srcBucket, srcObject, versionId); }
    // "x-kvy-meta-<name>" or "x-amz-meta-<name>" by dialect.
    StringPtr metaHeader(const char* name) const;

private:
    StringPtr srcBucket = std::make_shared<std::string>();
    StringPtr srcObject = std::make_shared<std::string>();
    std::string label;
    StringPtr storageClass = std::make_shared<std::string>();
    StringPtr versionId = std::make_shared<std::string>();
    bool forbidOverwrite = false;
    bool taggingDirective = false;
    bool metadataDirective = false;
    bool metadataDirectiveSet = false;
};
