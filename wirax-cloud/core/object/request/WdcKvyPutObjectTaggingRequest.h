#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-store/core/WdoStrUtil.h"

// PutObjectTagging (Kvy only): a PUT of the object's tag set. Keys and values travel
// percent-encoded inside the Tagging body. setTagPair drops pairs with an empty key or
// value; setStoredTagPair keeps every pair (a tag set read from the store goes back whole,
// a tag "flag=" included, as a Value element with no text). Of equal keys the first stays.
class WdcKvyPutObjectTaggingRequest : public WdcObjectHttpRequest {
public:
    explicit WdcKvyPutObjectTaggingRequest(std::string label) : label(std::move(label)) {
        setMethod(PUT);
        setObjectType(WDC_OBJECT_TYPE_KVY);
        addQueryParam(std::make_shared<std::string>("tagging"), std::make_shared<std::string>());
    }
    void setTagPair(const std::shared_ptr<WdoStringPairMap>& pairs) { addPairs(pairs, false); }
    void setStoredTagPair(const std::shared_ptr<WdoStringPairMap>& pairs) { addPairs(pairs, true); }
    // Every pair with its texts as the store keeps them (already in the stored form, so not
    // encoded again), empty values too: the tag set goes back exactly as it was read.
    void setTagPairAsStored(const std::shared_ptr<WdoStringPairMap>& pairs) {
        if (!pairs) return;
        for (const auto& [key, value] : *pairs) {
            if (key && value) tags->emplace(key, value);
        }
    }
    std::shared_ptr<WdoStringPairMap> getTagPair() const { return tags; }
    void prepareRequest() { setBody(WdcUtils::buildPutObjectTaggingXml(tags)); }

private:
    void addPairs(const std::shared_ptr<WdoStringPairMap>& pairs, bool keepEmpty) {
        if (!pairs) return;
        for (const auto& [key, value] : *pairs) {
            if (!key || !value || (!keepEmpty && (key->empty() || value->empty()))) continue;
            tags->emplace(WdcKvyUtils::urlEncode(key, ""), WdcKvyUtils::urlEncode(value, ""));
        }
    }

    std::shared_ptr<WdoStringPairMap> tags = std::make_shared<WdoStringPairMap>();
    std::string label;
};
