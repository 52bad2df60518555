/*
 * Tells which vendor an S3-dialect endpoint belongs to and which region it implies, by handing
 * each call unchanged to WfsObjUtils. No check or fallback is added on the way, so a null or
 * unknown endpoint gets whatever answer WfsObjUtils gives.
 */
#include "wirax-cloud/core/object/WdcS3Utils.h"

#include "wfs-common-nextarch/core/util/WfsObjUtils.h"

// The S3-dialect endpoint rules are the object-store helpers' own (same hosts and domains).

bool WdcS3Utils::isGoogleEndpoint(const StringPtr& endpoint) { return WfsObjUtils::isGoogleEndpoint(endpoint); }

bool WdcS3Utils::isTavlonKvyEndpoint(const StringPtr& endpoint) { return WfsObjUtils::isTavlonKvyEndpoint(endpoint); }

bool WdcS3Utils::isTencentCosEndpoint(const StringPtr& endpoint) { return WfsObjUtils::isTencentCosEndpoint(endpoint); }

bool WdcS3Utils::isHuaweiObsEndpoint(const StringPtr& endpoint) { return WfsObjUtils::isHuaweiObsEndpoint(endpoint); }

bool WdcS3Utils::isAmazonEndpoint(const StringPtr& endpoint) { return WfsObjUtils::isAmazonEndpoint(endpoint); }

// Asked on its own: the result of isAmazonEndpoint is not consulted first.
bool WdcS3Utils::isAmazonGovCloudEndpoint(const StringPtr& endpoint) {
    return WfsObjUtils::isAmazonGovCloudEndpoint(endpoint);
}

bool WdcS3Utils::isAmazonFIPSGovCloudEndpoint(const StringPtr& endpoint) {
    return WfsObjUtils::isAmazonFIPSGovCloudEndpoint(endpoint);
}

WdcS3Utils::StringPtr WdcS3Utils::getKvyRegionFromURL(const StringPtr& endpoint) {
    return WfsObjUtils::getKvyRegionFromURL(endpoint);
}

WdcS3Utils::StringPtr WdcS3Utils::getCosRegionFromURL(const StringPtr& endpoint) {
    return WfsObjUtils::getCosRegionFromURL(endpoint);
}

WdcS3Utils::StringPtr WdcS3Utils::getObsRegionFromURL(const StringPtr& endpoint) {
    return WfsObjUtils::getObsRegionFromURL(endpoint);
}

WdcS3Utils::StringPtr WdcS3Utils::getS3RegionFromURL(const StringPtr& endpoint) {
    return WfsObjUtils::getS3RegionFromURL(endpoint);
}

// The order in which vendors are tried is decided inside WfsObjUtils, not by the four region
// functions above. Changing one of those here would leave this result as it was.
WdcS3Utils::StringPtr WdcS3Utils::getRegionFromEndpoint(const StringPtr& endpoint) {
    return WfsObjUtils::getRegionFromEndpoint(endpoint);
}
