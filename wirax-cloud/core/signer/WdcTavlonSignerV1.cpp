#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

namespace {

// "name:value\n" for every header whose exact name begins with "x-kvy-", by name, appended
// to out; the names are gathered in the thread's scratch list, not copied.
void kvyV1AppendCanonicalHeaders(std::string& out, const WdoHttpRequest::HeaderMap& headers) {
    thread_local std::vector<const WdoHttpRequest::HeaderMap::value_type*> selected;
    selected.clear();
    for (const auto& entry : headers) {
        if (entry.first.compare(0, 6, "x-kvy-") == 0) selected.push_back(&entry);
    }
    std::sort(selected.begin(), selected.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : selected) {
        out.append(entry->first).push_back(':');
        if (entry->second) out.append(*entry->second);
        out.push_back('\n');
    }
}

}  // namespace

WdcTavlonSignerV1::StringPtr WdcTavlonSignerV1::getCanonicalHeaderStr(const RequestPtr& request) {
    auto out = std::make_shared<std::string>();
    kvyV1AppendCanonicalHeaders(*out, request->getHeaders());
    return out;
}

void WdcTavlonSignerV1::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    const auto& headers = request->getHeaders();
    auto headerOf = [&headers](const StringPtr& name) -> std::string_view {
        auto it = headers.find(*name);
        return it != headers.end() && it->second ? std::string_view(*it->second) : std::string_view();
    };
    auto toSign = std::make_shared<std::string>();
    toSign->reserve(256);
    toSign->append(WdoHttpTransportUtil::methodName(request->getMethod()));
    toSign->append("\n").append(headerOf(KVY_CONTENT_MD5)).append("\n");
    toSign->append(headerOf(KVY_CONTENT_TYPE)).append("\n");
    toSign->append(headerOf(KVY_DATE)).append("\n");
    kvyV1AppendCanonicalHeaders(*toSign, headers);
    const auto& bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/");
    if (bucket) toSign->append(*bucket);
    toSign->append("/");
    const auto& key = request->getObject();
    if (key && !key->empty()) toSign->append(*key);
    if (subResources && !subResources->empty()) toSign->append(*subResources);

    request->getSigningContext()->stringToSign = toSign;
    VLOG(99) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    const auto& credentials = request->getAuthCredentials();
    std::string authorization = "KVY ";
    if (credentials && credentials->accessKeyId) authorization.append(*credentials->accessKeyId);
    authorization.push_back(':');
    const std::string_view secret = credentials && credentials->accessKeySecret
                                        ? std::string_view(*credentials->accessKeySecret)
                                        : std::string_view();
    unsigned char mac[WfsDigest::kMaxSize];
    unsigned macLength = 0;
    // A failed MAC signs with an empty signature.
    if (WfsDigest::hmac(WfsDigest::Kind::SHA1, *toSign, secret, mac, &macLength)) {
        WdcSignerUtil::appendBase64(authorization, mac, macLength);
    }
    request->setHeader(KVY_AUTHORIZATION, std::make_shared<std::string>(std::move(authorization)));
}
