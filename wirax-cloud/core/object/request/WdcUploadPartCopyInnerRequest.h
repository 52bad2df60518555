#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/request/WdcCopyObjectInnerRequest.h"

// UploadPartCopy: a PUT of one part of a multipart upload ("uploadId", "partNumber") filled
// from a byte range of a source object. The copy source carries the source version inside
// it, encoded, in both dialects; the range and the copy conditions are headers in the
// dialect's own words. One exchange.
class WdcUploadPartCopyInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcUploadPartCopyInnerRequest(std::string label) : label(std::move(label)) { setMethod(PUT); }

    void setSrcBucket(StringPtr v) { srcBucket = std::move(v); }
    StringPtr getSrcBucket() const { return srcBucket; }
    void setSrcObject(StringPtr v) { srcObject = std::move(v); }
    StringPtr getSrcObject() const { return srcObject; }
    void setDstBucket(StringPtr v) { setBucket(std::move(v)); }
    StringPtr getDstBucket() const { return getBucket(); }
    void setDstObject(StringPtr v) { setObject(std::move(v)); }
    StringPtr getDstObject() const { return getObject(); }
    // "bytes=<start>-<end>" in the dialect's range header.
    virtual void setRange(int64_t start, int64_t end) {
        rangeStart = start;
        rangeEnd = end;
        setHeader(name("copy-source-range"),
                  std::make_shared<std::string>("bytes=" + std::to_string(start) + "-" + std::to_string(end)));
    }
    std::pair<int64_t, int64_t> getRange() const { return {rangeStart, rangeEnd}; }
    void setPartNumber(int v) {
        partNumber = v;
        addQueryParam(partNumberKey, std::make_shared<std::string>(std::to_string(v)));
    }
    int getPartNumber() const { return partNumber; }
    void setUploadId(StringPtr v) {
        uploadId = v;
        if (v && !v->empty()) addQueryParam(uploadIdKey, std::move(v));
    }
    StringPtr getUploadId() const { return uploadId; }
    void setVersionId(StringPtr v) { versionId = std::move(v); }
    StringPtr getVersionId() const { return versionId; }
    virtual void setMatch(StringPtr v) { setHeader(name("copy-source-if-match"), std::move(v)); }
    virtual void setNoneMatch(StringPtr v) { setHeader(name("copy-source-if-none-match"), std::move(v)); }
    virtual void setUnmodifiedSince(StringPtr v) { setHeader(name("copy-source-if-unmodified-since"), std::move(v)); }
    virtual void setModifiedSince(StringPtr v) { setHeader(name("copy-source-if-modified-since"), std::move(v)); }
    virtual void prepareRequest() { setHeader(name("copy-source"), copySource()); }

protected:
    StringPtr name(const char* suffix) const {
        return std::make_shared<std::string>(std::string(getObjectType() == WDC_OBJECT_TYPE_S3 ? "x-amz-" : "x-kvy-") +
                                             suffix);
    }
    StringPtr copySource() const {
        return WdcCopyObjectInnerRequest::copySourceOf(getObjectType(), srcBucket, srcObject, versionId);
    }

private:
    StringPtr uploadIdKey = std::make_shared<std::string>("uploadId");
    StringPtr partNumberKey = std::make_shared<std::string>("partNumber");
    StringPtr srcBucket = std::make_shared<std::string>();
    StringPtr srcObject = std::make_shared<std::string>();
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
    int partNumber = 0;
    StringPtr uploadId = std::make_shared<std::string>();
    std::string label;
    StringPtr versionId = std::make_shared<std::string>();
};
