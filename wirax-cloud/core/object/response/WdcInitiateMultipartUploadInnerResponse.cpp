#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

bool WdcInitiateMultipartUploadInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "InitiateMultipartUpload");
    if (WdoHttpResponse::getStatus()->code != 0) return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    uploadId = WdcUtils::getXmlNodeValue(root, "UploadId");
    return true;
}
