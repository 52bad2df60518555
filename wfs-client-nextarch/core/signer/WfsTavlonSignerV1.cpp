/*
 * Signs a request with the version 1 scheme by changing its headers in place. The current date
 * goes in first, then the verb, the signed header fields and the resource path are joined into one
 * text, whose HMAC-SHA1 becomes the Authorization header. The date text and the signing buffer are
 * kept per thread, so no lock is needed for them.
 */
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

const char* const kV1TokenHeader = "x-kvy-security-token";

// The string to sign with the token's value left out, for the verbose log.
std::string v1Loggable(const std::string& toSign) {
    std::string shown;
    size_t start = 0;
    // The bound includes size() so that an empty last line is handled too: "a\n" gives "a", then
    // "", and comes out unchanged.
    while (start <= toSign.size()) {
        size_t end = toSign.find('\n', start);
        std::string line = toSign.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(std::string(kV1TokenHeader) + ":", 0) == 0) line = std::string(kV1TokenHeader) + ":";
        shown += line;
        if (end == std::string::npos) break;
        shown += '\n';
        start = end + 1;
    }
    return shown;
}

// The Date of a request signed now. A thread signs many requests in one second, so each
// thread formats the text once per second and its requests share it (a header value is only
// read once set).
const std::shared_ptr<std::string>& v1DateNow() {
    thread_local time_t second = 0;
    thread_local std::shared_ptr<std::string> date;
    const time_t now = std::time(nullptr);
    if (!date || now != second) {
        // Points to another text instead of rewriting the old one, which requests signed earlier
        // may still hold.
        date = WfsObjUtils::getGmtStrTime(static_cast<long>(now));
        second = now;
    }
    return date;
}

}  // namespace

const char* WfsTavlonSignerV1::verbOf(int method) {
    // Indexed by the method code, so the order matters: 2 gives "PUT".
    static const char* const kVerbs[] = {"GET", "HEAD", "PUT", "POST", "DELETE"};
    return method >= 0 && method <= 4 ? kVerbs[method] : "UNKNOWN";
}

std::shared_ptr<std::string> WfsTavlonSignerV1::getCanonicalHeaderStr(const std::shared_ptr<WfsHttpRequest>& request) {
    auto result = std::make_shared<std::string>();
    WdcSignerUtil::appendKvyV1Headers(*result, request->getHeaders());
    return result;
}

void WfsTavlonSignerV1::setAuthorizeHeader(const std::shared_ptr<WfsHttpRequest>& request,
                                           const std::shared_ptr<std::string>& subResources) {
    static const std::string kDateName = "Date";
    static const std::string kAuthorizationName = "Authorization";
    auto& headers = request->getHeaders();
    // Must come before the fields are appended, because the date is part of what is signed.
    headers[kDateName] = v1DateNow();
    thread_local std::string toSign;
    toSign.assign(verbOf(static_cast<int>(request->getMethod()))).push_back('\n');
    WdcSignerUtil::appendKvyV1Fields(toSign, headers);
    const auto& bucket = request->getBucket();
    // Only logged: signing goes on, and the resource then starts with "//".
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign.push_back('/');
    if (bucket) toSign.append(*bucket);
    // Written even without sub-resources: bucket "b" alone gives "/b/", and with "x" it gives
    // "/b/x".
    toSign.push_back('/');
    if (subResources && !subResources->empty()) toSign.append(*subResources);
    if (VLOG_IS_ON(99)) LOG(INFO) << "Signed Str " << v1Loggable(toSign);

    headers[kAuthorizationName] = std::make_shared<std::string>(
        WdcSignerUtil::hmacSha1Authorization("KVY", request->getAuthCredentials(), toSign));
}
