#include "wirax-cloud/core/object/response/WdcListPartsInnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <utility>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectPartInfo.h"

bool WdcListPartsInnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListParts");
    if (!expectRoot(root, "ListParts", "ListPartsResult")) return false;
    bucket = WdcUtils::getXmlNodeValue(root, "Bucket");
    object = WdcUtils::getXmlNodeValue(root, "Key");
    uploadId = WdcUtils::getXmlNodeValue(root, "UploadId");
    for (auto [name, field] :
         {std::pair{"MaxParts", &maxParts}, std::pair{"NextPartNumberMarker", &nextPartNumberMarker}}) {
        int64_t value = 0;
        switch (WdcUtils::getXmlNumber(root, name, value, INT32_MIN, INT32_MAX)) {
            case WdcUtils::XmlNumber::kAbsent:
                break;
            case WdcUtils::XmlNumber::kNumber:
                *field = static_cast<int32_t>(value);
                break;
            case WdcUtils::XmlNumber::kBad:
                failStatus(3005, std::string("the answer of ListParts holds a ") + name + " that is no number");
                return false;
        }
    }
    const auto flag = WdcUtils::getXmlNodeValue(root, "IsTruncated");
    truncated = *flag == "true" || *flag == "1" || *flag == "TRUE" || *flag == "True";
    auto parts = WdcUtils::getPartList(root);
    if (!parts) {
        failStatus(3005, "the answer of ListParts holds a part whose PartNumber or Size is no such number");
        return false;
    }
    partList = std::move(parts);
    // A truncated page must say where the next one starts; without that a pager would ask
    // for the same page again for ever.
    if (truncated && nextPartNumberMarker <= 0) {
        failStatus(3005, "the answer of ListParts is truncated but names no next part-number marker");
        return false;
    }
    return true;
}
