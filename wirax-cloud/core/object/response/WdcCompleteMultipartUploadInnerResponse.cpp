#include "wirax-cloud/core/object/response/WdcCompleteMultipartUploadInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <string_view>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"

bool WdcCompleteMultipartUploadInnerResponse::readBody(std::string& body, bool unquoteEtag, bool withLocation) {
    rapidxml::xml_document<char> document;
    WdcInnerCallSteps::XmlNode* root = nullptr;
    if (!WdcInnerCallSteps::parseXmlBody(body, document, root)) return false;
    // A store may answer a complete with 200 and report its failure in an error document.
    if (root != nullptr && std::string_view(root->name(), root->name_size()) == "Error") return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    etag = WdcUtils::getXmlNodeValue(root, "ETag");
    if (unquoteEtag && etag->size() > 2 && etag->front() == '"' && etag->back() == '"') {
        etag = std::make_shared<std::string>(etag->substr(1, etag->size() - 2));
    }
    if (withLocation) location = WdcUtils::getXmlNodeValue(root, "Location");
    return true;
}
