#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcDialectUtils.h"

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// The S3 dialect's static helpers: the shared set of WdcDialectUtils with the S3 rules (23
// sub-resources, parameters sorted by name, version-4 names fully encoded and always with
// "="), plus the vendor tests of S3-dialect endpoints and the regions they imply.
// Stateless; any thread.
class WdcS3Utils : public WdcDialectUtils<WDC_OBJECT_TYPE_S3> {
public:
    // Vendor tests; unlike WdcUtils', the Google test needs the exact host and the Kvy test
    // ignores the internal domain.
    static bool isGoogleEndpoint(const StringPtr& endpoint);
    static bool isTavlonKvyEndpoint(const StringPtr& endpoint);
    static bool isTencentCosEndpoint(const StringPtr& endpoint);
    static bool isHuaweiObsEndpoint(const StringPtr& endpoint);
    // The global hosts, or any endpoint with an S3 region.
    static bool isAmazonEndpoint(const StringPtr& endpoint);
    static bool isAmazonGovCloudEndpoint(const StringPtr& endpoint);
    static bool isAmazonFIPSGovCloudEndpoint(const StringPtr& endpoint);

    // Regions by vendor; empty when the endpoint has no form of that vendor.
    static StringPtr getKvyRegionFromURL(const StringPtr& endpoint);
    static StringPtr getCosRegionFromURL(const StringPtr& endpoint);
    static StringPtr getObsRegionFromURL(const StringPtr& endpoint);
    static StringPtr getS3RegionFromURL(const StringPtr& endpoint);
    // The region of the first vendor the endpoint belongs to (S3, Kvy, OBS, COS).
    static StringPtr getRegionFromEndpoint(const StringPtr& endpoint);

    // XML twins and the S3 restore body (WdcS3UtilsXml.cpp).
    static StringPtr getXmlNodeValue(rapidxml::xml_node<char>* node, const char* name);
    static StringPtr newXmlBuff(rapidxml::xml_document<char>* document);
    static void getCommonPrefix(rapidxml::xml_node<char>* node,
                                const std::shared_ptr<std::vector<StringPtr>>& prefixes);
    // <RestoreRequest>[<Days>n</Days>]</RestoreRequest>; S3 has no retrieval tier here.
    static StringPtr buildRestoreObjectXml(int days);
};
