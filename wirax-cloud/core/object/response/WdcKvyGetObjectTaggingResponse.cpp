#include "wirax-cloud/core/object/response/WdcKvyGetObjectTaggingResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

void WdcKvyGetObjectTaggingResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "GetObjectTagging");
    if (getStatus()->code != 0) return;
    tags = WdcUtils::getObjectTaggingList(root);
}
