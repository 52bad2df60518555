#pragma once

#include <memory>
#include <string>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoStrUtil.h"

// GetObjectTagging (Kvy only): the decoded tag set. A body that is no Tagging document (none,
// blanks, another root) or does not parse fails the status: an empty tag set would be taken
// for the object's tags.
class WdcKvyGetObjectTaggingResponse : public WdcObjectHttpResponse {
public:
    void parseXml(std::string& body);
    std::shared_ptr<WdoStringPairMap> getTagPair() const { return tags; }
    void setTagPair(std::shared_ptr<WdoStringPairMap> v) { tags = std::move(v); }
    // The same tag set with its texts as the store keeps them, not decoded: what goes back
    // to restore the tags exactly (WdcKvyPutObjectTaggingRequest::setTagPairAsStored).
    std::shared_ptr<WdoStringPairMap> getTagPairAsStored() const { return storedTags; }

private:
    std::shared_ptr<WdoStringPairMap> tags = std::make_shared<WdoStringPairMap>();
    std::shared_ptr<WdoStringPairMap> storedTags = std::make_shared<WdoStringPairMap>();
};
