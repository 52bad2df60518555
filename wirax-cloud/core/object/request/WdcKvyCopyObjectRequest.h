#pragma once

#include <string>

#include "wirax-cloud/core/object/request/WdcCopyObjectInnerRequest.h"

// CopyObject in the Kvy dialect: "x-kvy-copy-source", "x-kvy-storage-class",
// "x-kvy-forbid-overwrite: true", "x-kvy-tagging-directive: Replace" and
// "x-kvy-metadata-directive: Replace".
class WdcKvyCopyObjectRequest : public WdcCopyObjectInnerRequest {
public:
    explicit WdcKvyCopyObjectRequest(std::string label) : WdcCopyObjectInnerRequest(std::move(label)) {
        setObjectType(WDC_OBJECT_TYPE_KVY);
    }
    void setStorageClass(StringPtr v) override {
        if (v && !v->empty()) setHeader(std::make_shared<std::string>("x-kvy-storage-class"), std::move(v));
    }
    void prepareRequest() override {
        setHeader(std::make_shared<std::string>("x-kvy-copy-source"), copySource());
        if (isForbidOverwrite())
            setHeader(std::make_shared<std::string>("x-kvy-forbid-overwrite"), std::make_shared<std::string>("true"));
        if (isTaggingDirective())
            setHeader(std::make_shared<std::string>("x-kvy-tagging-directive"),
                      std::make_shared<std::string>("Replace"));
        if (isMetadataDirective())
            setHeader(std::make_shared<std::string>("x-kvy-metadata-directive"),
                      std::make_shared<std::string>("Replace"));
    }
};
