/*
 * Finds the region inside a Kvy endpoint's host name and names restore states; two small wrappers
 * hand Base64 decoding and symlink-target encoding on to shared helpers. Region search is a chain:
 * getRegionFromEndpoint tries the "kvy-<region>" forms first and turns to the forms that put the
 * region in front, or after "vpc100-kvy-", only when those give nothing. The chain passes "not
 * found" along as an empty string, not as null. The patterns are built once, on first use.
 */
#include "wirax-cloud/core/object/WdcKvyUtils.h"

#include <cstring>

#include <boost/regex.hpp>

#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-cloud/core/WdcEndpointNames.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

using KvyStringPtr = WdcKvyUtils::StringPtr;

// The capture of the whole-text match, or an empty text.
std::string kvyCapture(const std::string& text, const boost::regex& pattern) {
    // An empty capture and a failed match look the same to the callers, who both go on to their
    // next pattern.
    boost::smatch match;
    return boost::regex_match(text, match, pattern) ? match[1].str() : std::string();
}

// Turns ".a-b.com" into "a\-b\.com", so that a dot in the domain matches a dot and not just any
// character. The domain must hold at least its leading dot, since reading starts one character in.
std::string kvyDomainPattern(const char* domain) {
    // The domains start with '.', which the patterns spell themselves.
    std::string escaped;
    for (const char* p = domain + 1; *p != '\0'; ++p) {
        if (*p == '.' || *p == '-') escaped.push_back('\\');
        escaped.push_back(*p);
    }
    return escaped;
}

}  // namespace

int WdcKvyUtils::base64Decode(unsigned char* output, const char* text, int length, int outputSize) {
    return WcomBase64Util::base64Decode(output, text, length, outputSize);
}

WdcKvyUtils::StringPtr WdcKvyUtils::encodeSymlinkTarget(const StringPtr& text) { return urlEncode(text, ""); }

WdcKvyUtils::StringPtr WdcKvyUtils::getKvyRegionFromOxsEndpoint(const StringPtr& endpoint) {
    if (!endpoint || endpoint->empty()) return std::make_shared<std::string>();
    // Tried before the public form. Both must match the whole text, so an endpoint with a scheme
    // or a port yields no region.
    static const boost::regex dataLake("kvy-(.*?)-tqr\\.kvy-internal\\." +
                                       kvyDomainPattern(WdcEndpointNames::kKvyInternalDomain));
    static const boost::regex publicForm("kvy-(.*?)\\." + kvyDomainPattern(WdcEndpointNames::kKvyPublicDomain));
    std::string candidate = kvyCapture(*endpoint, dataLake);
    if (candidate.empty()) candidate = kvyCapture(*endpoint, publicForm);
    // At most one suffix is cut: "kvy-abc-internal" before the public domain captures
    // "abc-internal", 12 characters, and is cut by 9 to "abc".
    for (const char* suffix : {"-internal", "-zmf"}) {
        if (WdoStrUtil::isEndWith(candidate, suffix)) {
            candidate.resize(candidate.size() - std::strlen(suffix));
            break;
        }
    }
    return std::make_shared<std::string>(std::move(candidate));
}

WdcKvyUtils::StringPtr WdcKvyUtils::getKvyRegionFromIncEndpoint(const StringPtr& endpoint) {
    if (!endpoint || endpoint->empty()) return std::make_shared<std::string>();
    static const boost::regex patterns[] = {
        boost::regex("(.*?)\\.kvy\\." + kvyDomainPattern(WdcEndpointNames::kKvyPublicDomain)),
        boost::regex("(.*?)\\.(?:img|kvy|kvy-internal|kvy-pub|kvy-cdn)\\." +
                     kvyDomainPattern(WdcEndpointNames::kKvyInternalDomain)),
        boost::regex("vpc100-kvy-(.*?)\\." + kvyDomainPattern(WdcEndpointNames::kKvyPublicDomain)),
    };
    for (const auto& pattern : patterns) {
        std::string region = kvyCapture(*endpoint, pattern);
        if (!region.empty()) return std::make_shared<std::string>(std::move(region));
    }
    return std::make_shared<std::string>();
}

WdcKvyUtils::StringPtr WdcKvyUtils::getRegionFromEndpoint(const StringPtr& endpoint) {
    auto region = getKvyRegionFromOxsEndpoint(endpoint);
    return region->empty() ? getKvyRegionFromIncEndpoint(endpoint) : region;
}

WdcKvyUtils::StringPtr WdcKvyUtils::getRestoreStatusString(int status) {
    switch (status) {
        case 1:
            return std::make_shared<std::string>("WDO_RESTORE_STATUS_RESTORING");
        case 2:
            return std::make_shared<std::string>("WDO_RESTORE_STATUS_COMPLETED");
        default:
            return std::make_shared<std::string>("WDO_RESTORE_STATUS_UNKNOWN");
    }
}
