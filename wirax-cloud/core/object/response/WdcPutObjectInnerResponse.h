#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

// The answer of a whole-object PUT: ETag, version id and the store's CRC-64 (text, as
// sent), all absent until a dialect reads them from the headers of a successful answer.
class WdcPutObjectInnerResponse : public WdcObjectHttpResponse {
public:
    virtual void parseXml(HeaderMap&) {}
    // A store may answer a put with 200 and report in an error document that it stored
    // nothing: such an answer fails its status in place (3005) and gives false. Any other
    // body, none included, is left alone, since a put's answer needs no body.
    bool checkBody();

    void setEtag(StringPtr v) { etag = std::move(v); }
    void setVersionId(StringPtr v) { versionId = std::move(v); }
    void setChecksumCrc64(StringPtr v) { checksumCrc64 = std::move(v); }
    const StringPtr& getEtag() const { return etag; }
    const StringPtr& getVersionId() const { return versionId; }
    const StringPtr& getChecksumCrc64() const { return checksumCrc64; }

protected:
    StringPtr etag;
    StringPtr versionId;
    StringPtr checksumCrc64;
};
