#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a complete: location, bucket, key, ETag, version id and the store's
// CRC-64 of the assembled object (empty texts until read). The dialects read them.
class WdcCompleteMultipartUploadInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap&) {}
    // False (the status failed) when the body does not parse, is an Error document, or is no
    // CompleteMultipartUploadResult document (an empty one included).
    virtual bool parseXml(std::string&) { return true; }

    const StringPtr& getLocation() const { return location; }
    const StringPtr& getBucket() const { return bucket; }
    const StringPtr& getObject() const { return object; }
    const StringPtr& getEtag() const { return etag; }
    const StringPtr& getVersionId() const { return versionId; }
    const StringPtr& getChecksumCrc64() const { return checksumCrc64; }

    // Takes the object's fields from elsewhere than this answer (a HEAD of the object when
    // the answer was lost); an absent text becomes an empty one. The location stays empty.
    void adoptObject(const StringPtr& bucketName, const StringPtr& key, const StringPtr& objectEtag,
                     const StringPtr& objectVersionId, const StringPtr& crc64);

protected:
    // Bucket, Key and ETag (unquoted or as received); Location too when asked.
    bool readBody(std::string& body, bool unquoteEtag, bool withLocation);

    StringPtr location = std::make_shared<std::string>();
    StringPtr bucket = std::make_shared<std::string>();
    StringPtr object = std::make_shared<std::string>();
    StringPtr etag = std::make_shared<std::string>();
    StringPtr versionId = std::make_shared<std::string>();
    StringPtr checksumCrc64 = std::make_shared<std::string>();
};
