#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"

bool WdcInitiateMultipartUploadInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    WdcInnerCallSteps::XmlNode* root = nullptr;
    if (!WdcInnerCallSteps::parseXmlBody(body, document, root)) return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    uploadId = WdcUtils::getXmlNodeValue(root, "UploadId");
    return true;
}
