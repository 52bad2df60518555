/*
 * Takes a copied part's time and ETag from the XML answer; without a root both keep their earlier
 * values.
 */
#include "wirax-cloud/core/object/response/WdcUploadPartCopyInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

void WdcUploadPartCopyInnerResponse::parseXml(std::string& body) {
    // Owns the nodes root points into, so it must outlive the reads below.
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "UploadPartCopy");
    if (!root) return;
    lastModifyTime =
        WdcUtils::convertGMTtoTimeStamp(*WdcUtils::getXmlNodeValue(root, "LastModified"), "%Y-%m-%dT%H:%M:%E*SZ") *
        1000;
    auto text = WdcUtils::getXmlNodeValue(root, "ETag");
    // A quoted "abc", size 5, becomes abc through substr(1, 3); a bare pair of quotes, size 2,
    // stays.
    if (text->size() > 2 && text->front() == '"')
        text = std::make_shared<std::string>(text->substr(1, text->size() - 2));
    etag = text;
}
