#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcCopyObjectInnerRequest.h"

// CopyObject in the S3 dialect, saying what the Kvy form says in S3 words:
// "x-amz-copy-source", "x-amz-storage-class", "If-None-Match: *" for a forbidden overwrite,
// "x-amz-tagging-directive: REPLACE", "x-amz-metadata-directive: REPLACE", and the meta
// values as "x-amz-meta-*". Without these a rename that forbids overwriting would overwrite
// the target, and a copy onto itself with new metadata would keep the old metadata.
class WdcS3CopyObjectRequest : public WdcCopyObjectInnerRequest {
public:
    explicit WdcS3CopyObjectRequest(std::string label) : WdcCopyObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_S3);
    }
    void setStorageClass(StringPtr v) override {
        if (v && !v->empty()) setHeader(std::make_shared<std::string>("x-amz-storage-class"), std::move(v));
    }
    void prepareRequest() override {
        setHeader(std::make_shared<std::string>("x-amz-copy-source"), copySource());
        if (isForbidOverwrite())
            setHeader(std::make_shared<std::string>("If-None-Match"), std::make_shared<std::string>("*"));
        if (isTaggingDirective())
            setHeader(std::make_shared<std::string>("x-amz-tagging-directive"),
                      std::make_shared<std::string>("REPLACE"));
        if (isMetadataDirective())
            setHeader(std::make_shared<std::string>("x-amz-metadata-directive"),
                      std::make_shared<std::string>("REPLACE"));
    }
};
