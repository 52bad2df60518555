#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"

#include <rapidxml/rapidxml.hpp>

#include <tuple>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/response/WdcListingDecoder.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStatus.h"

void WdcListObjectsV2InnerResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    auto* root = parseXmlBody(body, document, "ListObjectsV2");
    if (!expectRoot(root, "ListObjectsV2", "ListBucketResult")) return;
    bucket = WdcUtils::getXmlNodeValue(root, "Name");
    prefix = WdcUtils::getXmlNodeValue(root, "Prefix");
    delimiter = WdcUtils::getXmlNodeValue(root, "Delimiter");
    maxKeys = 0;
    keyCount = 0;
    for (auto [name, value, log] : {std::tuple{"MaxKeys", &maxKeys, "parseXml cannot parse maxKeys"},
                                    std::tuple{"KeyCount", &keyCount, "parseXml cannot parse keyCount"}}) {
        const auto read = WdcUtils::getXmlNumber(root, name, *value);
        if (read == WdcUtils::XmlNumber::kAbsent) LOG(INFO) << log;
        if (read == WdcUtils::XmlNumber::kBad) {
            failStatus(WdoCode::IOError, std::string("ListObjectsV2 answered a ") + name + " that is no number");
            return;
        }
    }
    if (!WdcUtils::getTruncatedFromXml(root, truncated)) {
        failStatus(WdoCode::IOError, "ListObjectsV2 answered an IsTruncated that is neither true nor false");
        return;
    }
    continuationToken = WdcUtils::getXmlNodeValue(root, "ContinuationToken");
    nextContinuationToken = WdcUtils::getXmlNodeValue(root, "NextContinuationToken");
    const size_t firstEntry = objectList->size();
    const size_t firstPrefix = commonPrefix->size();
    if (!WdcUtils::getObjectList(root, objectList)) {
        objectList->resize(firstEntry);
        failStatus(WdoCode::IOError, "ListObjectsV2 answered an entry whose Size is no size");
        return;
    }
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
