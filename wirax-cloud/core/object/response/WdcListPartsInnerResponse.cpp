#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/call/WdcInnerCallSteps.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoStrUtil.h"

bool WdcListPartsInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    WdcInnerCallSteps::XmlNode* root = nullptr;
    if (!WdcInnerCallSteps::parseXmlBody(body, document, root)) return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    uploadId = WdcUtils::getXmlNodeValue(root, "UploadId");
    WdoStrUtil::stoi(WdcUtils::getXmlNodeValue(root, "MaxParts"), maxParts);
    WdoStrUtil::stoi(WdcUtils::getXmlNodeValue(root, "NextPartNumberMarker"), nextPartNumberMarker);
    const auto flag = WdcUtils::getXmlNodeValue(root, "IsTruncated");
    truncated = *flag == "true" || *flag == "1" || *flag == "TRUE" || *flag == "True";
    partList = WdcUtils::getPartList(root);
    // A truncated page must say where the next one starts; without that a pager would ask
    // for the same page again for ever.
    return !truncated || nextPartNumberMarker > 0;
}
