#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/WdoStrUtil.h"

bool WdcListPartsInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListParts");
    if (WdoHttpResponse::getStatus()->code != 0) return false;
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
    if (truncated && nextPartNumberMarker <= 0) {
        failStatus(3005, "the answer of ListParts is truncated but names no next part-number marker");
        return false;
    }
    return true;
}
