#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// ListObjectsV2: a GET on the bucket with "list-type=2", paged by continuation token. The
// setters write their query parameters at once (non-empty values only; max keys and fetch
// owner always). The Kvy dialect sends the encoding type as a header.
class WdcListObjectsV2InnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcListObjectsV2InnerRequest(std::string label) : label(std::move(label)) {
        setMethod(GET);
        addQueryParam(std::make_shared<std::string>("list-type"), std::make_shared<std::string>("2"));
    }

    void setPrefix(StringPtr v) { prefix = addQueryParamIfSet("prefix", std::move(v)); }
    void setDelimiter(StringPtr v) { delimiter = addQueryParamIfSet("delimiter", std::move(v)); }
    // An absent or empty value is ignored altogether.
    void setStartAfter(StringPtr v) {
        if (v && !v->empty()) startAfter = addQueryParamIfSet("start-after", std::move(v));
    }
    void setContinuationToken(StringPtr v) {
        if (v && !v->empty()) continuationToken = addQueryParamIfSet("continuation-token", std::move(v));
    }
    void setMaxKeys(int32_t v) {
        maxKeys = v;
        addQueryParam(std::make_shared<std::string>("max-keys"), std::make_shared<std::string>(std::to_string(v)));
    }
    void setFetchOwner(bool v) {
        fetchOwner = v;
        addQueryParam(std::make_shared<std::string>("fetch-owner"),
                      std::make_shared<std::string>(v ? "true" : "false"));
    }
    virtual void setEncodingType(StringPtr /*type*/) {}
    void prepareRequest() {}

    StringPtr getPrefix() const { return prefix; }
    StringPtr getDelimiter() const { return delimiter; }
    StringPtr getStartAfter() const { return startAfter; }
    StringPtr getContinuationToken() const { return continuationToken; }
    int32_t getMaxKeys() const { return maxKeys; }
    bool isFetchOwner() const { return fetchOwner; }

private:
    std::string label;
    StringPtr prefix = std::make_shared<std::string>();
    StringPtr delimiter = std::make_shared<std::string>();
    StringPtr startAfter = std::make_shared<std::string>();
    StringPtr continuationToken = std::make_shared<std::string>();
    bool fetchOwner = false;
    int32_t maxKeys = 100;
};
