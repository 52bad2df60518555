#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wfs-common-nextarch/core/util/WfsDigest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcSignerUtil.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

namespace {

// The lower-cased "x-amz-" headers as "name:value\n", by name, appended to out; of two names
// that differ only in letter case, the one that sorts first is kept. True when the request
// carries x-amz-date (in any letter case). The names are lowered into the thread's scratch.
bool awsV2AppendCanonicalHeaders(std::string& out, const WdoHttpRequest::HeaderMap& headers) {
    struct Selected {
        uint32_t lowerAt;
        uint32_t size;
        const WdoHttpRequest::HeaderMap::value_type* entry;
    };
    thread_local std::string names;
    thread_local std::vector<Selected> selected;
    names.clear();
    selected.clear();
    bool amzDated = false;
    for (const auto& entry : headers) {
        const std::string& name = entry.first;
        if (name.size() < 6) continue;
        const size_t at = names.size();
        names.resize(at + name.size());
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            names[at + i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        const std::string_view lowered(names.data() + at, name.size());
        if (!lowered.starts_with("x-amz-")) {
            names.resize(at);
            continue;
        }
        if (lowered == "x-amz-date") amzDated = true;
        selected.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(name.size()), &entry});
    }
    const char* base = names.data();
    auto lowerOf = [base](const Selected& s) { return std::string_view(base + s.lowerAt, s.size); };
    std::sort(selected.begin(), selected.end(), [&lowerOf](const Selected& a, const Selected& b) {
        const std::string_view al = lowerOf(a);
        const std::string_view bl = lowerOf(b);
        return al != bl ? al < bl : a.entry->first < b.entry->first;
    });
    for (size_t i = 0; i < selected.size(); ++i) {
        if (i > 0 && lowerOf(selected[i]) == lowerOf(selected[i - 1])) continue;
        out.append(lowerOf(selected[i])).push_back(':');
        if (selected[i].entry->second) out.append(*selected[i].entry->second);
        out.push_back('\n');
    }
    return amzDated;
}

}  // namespace

WdcAwsSignerV2::StringPtr WdcAwsSignerV2::getCanonicalHeader(const RequestPtr& request) {
    auto out = std::make_shared<std::string>();
    awsV2AppendCanonicalHeaders(*out, request->getHeaders());
    return out;
}

void WdcAwsSignerV2::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    const auto& headers = request->getHeaders();
    auto headerOf = [&headers](const StringPtr& name) -> std::string_view {
        auto it = headers.find(*name);
        return it != headers.end() && it->second ? std::string_view(*it->second) : std::string_view();
    };
    thread_local std::string canonicalHeaders;
    canonicalHeaders.clear();
    // A request that carries x-amz-date is dated by it: the Date line stays empty, as the
    // scheme prescribes, and x-amz-date is signed with the other x-amz- headers.
    const bool amzDated = awsV2AppendCanonicalHeaders(canonicalHeaders, headers);
    auto toSign = std::make_shared<std::string>();
    toSign->reserve(256);
    toSign->append(WdoHttpTransportUtil::methodName(request->getMethod()));
    toSign->append("\n").append(headerOf(S3_CONTENT_MD5)).append("\n");
    toSign->append(headerOf(S3_CONTENT_TYPE)).append("\n");
    if (!amzDated) toSign->append(headerOf(S3_DATE_V2));
    toSign->append("\n");
    toSign->append(canonicalHeaders);
    const auto& bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/");
    if (bucket) toSign->append(*bucket);
    toSign->append("/");
    if (const auto& key = request->getObject()) toSign->append(*key);
    if (subResources && !subResources->empty()) toSign->append(*subResources);

    request->getSigningContext()->stringToSign = toSign;
    if (VLOG_IS_ON(3)) {
        LOG(INFO) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    }
    request->setHeader(S3_AUTHORIZATION, std::make_shared<std::string>(WdcSignerUtil::hmacSha1Authorization(
                                             "AWS", request->getAuthCredentials(), *toSign)));
}
