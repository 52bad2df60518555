#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// ListObjects (version 1): a GET on the bucket paged by marker. The setters write their
// query parameters at once (non-empty values only; max keys always); "versions" turns the
// listing into a versions listing. The Kvy dialect sends the encoding type as a header.
class WdcListObjectsInnerRequest : public WdcObjectHttpRequest {
public:
    WdcListObjectsInnerRequest() { setMethod(GET); }

    void setPrefix(StringPtr v) { prefix = addQueryParamIfSet("prefix", std::move(v)); }
    void setDelimter(StringPtr v) { delimiter = addQueryParamIfSet("delimiter", std::move(v)); }
    void setMarker(StringPtr v) { marker = addQueryParamIfSet("marker", std::move(v)); }
    void setMaxKeys(int32_t v) {
        maxKeys = v;
        addQueryParam(std::make_shared<std::string>("max-keys"), std::make_shared<std::string>(std::to_string(v)));
    }
    void setVersions() { addQueryParam(std::make_shared<std::string>("versions"), std::make_shared<std::string>()); }
    virtual void setEncodingType(StringPtr /*type*/) {}
    void prepareRequest() {}

    StringPtr getPrefix() const { return prefix; }
    StringPtr getDelimiter() const { return delimiter; }
    StringPtr getMarker() const { return marker; }
    int32_t getMaxKeys() const { return maxKeys; }

private:
    StringPtr prefix = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr marker = std::make_shared<std::string>();
    int32_t maxKeys = 1000;
};
