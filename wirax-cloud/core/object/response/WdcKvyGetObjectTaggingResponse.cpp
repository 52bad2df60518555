#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

void WdcKvyGetObjectTaggingResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "GetObjectTagging");
    // A success whose body is no tag set (nothing, blanks, another document) says nothing
    // about the tags: read as "no tags", a put-back would drop them.
    if (!expectRoot(root, "GetObjectTagging", "Tagging")) return;
    tags = WdcUtils::getObjectTaggingList(root);
    storedTags = WdcUtils::getObjectTaggingAsStored(root);
}
