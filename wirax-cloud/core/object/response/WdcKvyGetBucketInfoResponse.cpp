/*
 * Copies the Bucket element of a bucket description into text fields. A failed parse or a missing
 * BucketInfo or Bucket returns early and leaves the defaults of the class.
 */
#include "wirax-cloud/core/object/response/WdcKvyGetBucketInfoResponse.h"

#include <rapidxml/rapidxml.hpp>

#include "wirax-cloud/core/WdcUtils.h"

void WdcKvyGetBucketInfoResponse::parseXml(std::string& body) {
    rapidxml::xml_document<char> document;
    if (!parseXmlBody(body, document, "GetBucketInfo")) return;
    auto* info = document.first_node("BucketInfo");
    auto* bucket = info ? info->first_node("Bucket") : nullptr;
    if (!bucket) return;
    auto date = WdcUtils::getXmlNodeValue(bucket, "CreationDate");
    // Seconds become milliseconds, so ten seconds after the epoch gives 10000; an empty date keeps
    // the -1.
    if (!date->empty()) createTime = WdcUtils::convertGMTtoTimeStamp(*date, "%Y-%m-%dT%H:%M:%E*SZ") * 1000;
    versioning = WdcUtils::getXmlNodeValue(bucket, "Versioning");
    exEndpoint = WdcUtils::getXmlNodeValue(bucket, "ExtranetEndpoint");
    inEndpoint = WdcUtils::getXmlNodeValue(bucket, "IntranetEndpoint");
    marshvault = WdcUtils::getXmlNodeValue(bucket, "Marshvault");
    location = WdcUtils::getXmlNodeValue(bucket, "Location");
    storageClass = WdcUtils::getXmlNodeValue(bucket, "StorageClass");
    // The algorithm sits in a rule element of its own, not directly under Bucket.
    sseAlgorithm = WdcUtils::getXmlNodeValue(bucket->first_node("ServerSideEncryptionRule"), "SSEAlgorithm");
}
