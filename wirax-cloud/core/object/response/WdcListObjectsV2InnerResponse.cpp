#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/response/WdcListingDecoder.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

void WdcListObjectsV2InnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListObjectsV2");
    if (!root) return;
    bucket = WdcUtils::getXmlNodeValue(root, "Name");
    prefix = WdcUtils::getXmlNodeValue(root, "Prefix");
    delimiter = WdcUtils::getXmlNodeValue(root, "Delimiter");
    maxKeys = 0;
    if (!WdoStrUtil::stoll(WdcUtils::getXmlNodeValue(root, "MaxKeys"), maxKeys)) {
        LOG(INFO) << "parseXml cannot parse maxKeys";
        maxKeys = 0;
    }
    keyCount = 0;
    if (!WdoStrUtil::stoll(WdcUtils::getXmlNodeValue(root, "KeyCount"), keyCount)) {
        LOG(INFO) << "parseXml cannot parse keyCount";
        keyCount = 0;
    }
    truncated = WdcUtils::getTruncatedFromXml(root);
    continuationToken = WdcUtils::getXmlNodeValue(root, "ContinuationToken");
    nextContinuationToken = WdcUtils::getXmlNodeValue(root, "NextContinuationToken");
    const size_t firstEntry = objectList->size();
    const size_t firstPrefix = commonPrefix->size();
    WdcUtils::getObjectList(root, objectList);
    WdcUtils::getCommonPrefix(root, commonPrefix);
    if (*WdcUtils::getXmlNodeValue(root, "EncodingType") == "url") {
        WdcListingDecoder decoder;
        decoder.decode(prefix);
        decoder.decode(delimiter);
        decoder.decodeEntries(*objectList, firstEntry);
        decoder.decodeAll(*commonPrefix, firstPrefix);
        if (!decoder.ok()) {
            failStatus(WdoCode::IOError, "ListObjectsV2 answered url-encoded names that do not decode: " +
                                             WdcUtils::escapeControl(decoder.firstBad()));
            return;
        }
    }
    if (truncated && nextContinuationToken->empty()) {
        failStatus(WdoCode::IOError,
                   "ListObjectsV2 answered a truncated page without NextContinuationToken; the listing cannot go on");
    }
}

void WdcListObjectsV2InnerResponse::clear() {
    objectList->clear();
    commonPrefix->clear();
}
