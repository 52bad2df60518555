#include "wirax-cloud/core/object/response/WdcS3CopyObjectResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"

void WdcS3CopyObjectResponse::parseXml(HeaderMap& headers) {
    size = WdcS3Utils::getHeaderInt64(headers, "Content-Length");
    etag = WdcS3Utils::getHeaderStr(headers, "ETag", std::make_shared<std::string>());
    checksumCrc32 = WdcS3Utils::getHeaderStr(headers, "x-amz-meta-hash-crc32ecma", std::make_shared<std::string>());
    if (!etag->empty()) return;
    std::string body = *getBody();
    rapidxml::xml_document<char> document;
    if (auto* root = parseXmlBody(body, document, "CopyObject")) {
        auto text = WdcUtils::getXmlNodeValue(root, "ETag");
        if (text->size() > 2 && text->front() == '"' && text->back() == '"')
            text = std::make_shared<std::string>(text->substr(1, text->size() - 2));
        etag = text;
    }
}
