#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// ListObjectVersions: a GET on the bucket's "versions" sub-resource, paged by key marker
// and version-id marker. The setters write their query parameters at once (non-empty values
// only; max keys always). The Kvy dialect sends the encoding type as a header.
class WdcListObjectVersionsInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcListObjectVersionsInnerRequest(std::string label) : label(std::move(label)) { setMethod(GET); }

    void setPrefix(StringPtr v) { prefix = addQueryParamIfSet("prefix", std::move(v)); }
    void setDelimiter(StringPtr v) { delimiter = addQueryParamIfSet("delimiter", std::move(v)); }
    void setKeyMarker(StringPtr v) { keyMarker = addQueryParamIfSet("key-marker", std::move(v)); }
    void setVersionIdMarker(StringPtr v) { versionIdMarker = addQueryParamIfSet("version-id-marker", std::move(v)); }
    void setMaxKeys(int32_t v) {
        maxKeys = v;
        addQueryParam(std::make_shared<std::string>("max-keys"), std::make_shared<std::string>(std::to_string(v)));
    }
    void setVersions() { addQueryParam(std::make_shared<std::string>("versions"), std::make_shared<std::string>()); }
    virtual void setEncodingType(StringPtr /*type*/) {}
    void prepareRequest() {}

    StringPtr getPrefix() const { return prefix; }
    StringPtr getDelimiter() const { return delimiter; }
    StringPtr getKeyMarker() const { return keyMarker; }
    StringPtr getVersionIdMarker() const { return versionIdMarker; }
    int32_t getMaxKeys() const { return maxKeys; }

private:
    std::string label;
    StringPtr prefix = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr keyMarker = std::make_shared<std::string>();
    StringPtr versionIdMarker = std::make_shared<std::string>();
    int32_t maxKeys = 100;
};
