#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

inline char awsV2Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The lower-cased "x-amz-" headers as "name:value\n", by name, appended to out; of two names
// that differ only in letter case, the one that sorts first is kept. True when the request
// carries x-amz-date (in any letter case). The names are lowered into the thread's scratch.
// With `fixed`, the values of Content-MD5, Content-Type and Date (exact names) are taken
// from the same pass into fixed[0..2].
bool awsV2AppendCanonicalHeaders(std::string& out, const WdoHttpRequest::HeaderMap& headers, std::string_view* fixed) {
    struct Selected {
        uint64_t order;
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
        if (fixed && entry.second) WdcSignerUtil::takeV1FixedField(name, *entry.second, fixed);
        if (name.size() < 6 || awsV2Lower(name[0]) != 'x') continue;
        const size_t at = names.size();
        names.resize_and_overwrite(at + name.size(), [&name, at](char* text, size_t) {
            WdcSignerUtil::copyLowerAscii(text + at, name.data(), name.size());
            return at + name.size();  // not the length given, which may be the grown capacity
        });
        const std::string_view lowered(names.data() + at, name.size());
        if (std::memcmp(lowered.data(), "x-amz-", 6) != 0) {
            names.resize(at);
            continue;
        }
        if (lowered == "x-amz-date") amzDated = true;
        Selected& chosen = selected.emplace_back();  // filled in place, as the V4 headers are
        chosen.order = WdcSignerUtil::orderKey(lowered.data() + 6, lowered.size() - 6);
        chosen.lowerAt = static_cast<uint32_t>(at);
        chosen.size = static_cast<uint32_t>(name.size());
        chosen.entry = &entry;
    }
    const char* base = names.data();
    auto lowerOf = [base](const Selected& s) { return std::string_view(base + s.lowerAt, s.size); };
    // The names share their first six bytes: the next eight decide most comparisons.
    auto before = [&lowerOf](const Selected& a, const Selected& b) {
        if (a.order != b.order) return a.order < b.order;
        const std::string_view al = lowerOf(a);
        const std::string_view bl = lowerOf(b);
        return al != bl ? al < bl : a.entry->first < b.entry->first;
    };
    WdcSignerUtil::sortFew(selected, before);
    // Written through a pointer into room made for every selected header; a name met again
    // in another letter case leaves its room unused, cut at the end.
    size_t room = 0;
    for (const auto& chosen : selected) {
        room += chosen.size + 2 + (chosen.entry->second ? chosen.entry->second->size() : 0);
    }
    out.resize_and_overwrite(out.size() + room, [&lowerOf, at = out.size()](char* text, size_t) {
        char* to = text + at;
        auto put = [&to](std::string_view part) {
            if (!part.empty()) std::memcpy(to, part.data(), part.size());  // a default view's data is null
            to += part.size();
        };
        for (size_t i = 0; i < selected.size(); ++i) {
            if (i > 0 && selected[i].order == selected[i - 1].order &&
                lowerOf(selected[i]) == lowerOf(selected[i - 1])) {
                continue;
            }
            put(lowerOf(selected[i]));
            *to++ = ':';
            if (selected[i].entry->second) put(WdcSignerUtil::v1SignedValue(*selected[i].entry->second));
            *to++ = '\n';
        }
        return static_cast<size_t>(to - text);
    });
    return amzDated;
}

int awsV2HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The sub-resources as the scheme signs them: names and values decoded. They come as the
// query goes out, where every byte outside the unreserved set is "%XX" ('%' itself too) and
// '&' and '=' appear only between the parts, so the text decodes whole into the same
// "?name=value&..." with each value as the caller gave it. A '%' without two hex digits
// after it stays as it is.
void awsV2AppendDecoded(std::string& out, std::string_view text) {
    size_t at = 0;
    for (size_t percent = text.find('%'); percent != std::string_view::npos; percent = text.find('%', at)) {
        out.append(text.substr(at, percent - at));
        const int high = percent + 2 < text.size() ? awsV2HexValue(text[percent + 1]) : -1;
        const int low = high >= 0 ? awsV2HexValue(text[percent + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            at = percent + 3;
        } else {
            out.push_back('%');
            at = percent + 1;
        }
    }
    out.append(text.substr(at));
}

}  // namespace

WdcAwsSignerV2::StringPtr WdcAwsSignerV2::getCanonicalHeader(const RequestPtr& request) {
    auto out = std::make_shared<std::string>();
    awsV2AppendCanonicalHeaders(*out, request->getHeaders(), nullptr);
    return out;
}

void WdcAwsSignerV2::setAuthorizeHeader(const RequestPtr& request, const StringPtr& subResources) {
    thread_local std::string canonicalHeaders;
    canonicalHeaders.clear();
    // A request that carries x-amz-date is dated by it: the Date line stays empty, as the
    // scheme prescribes, and x-amz-date is signed with the other x-amz- headers.
    std::string_view fixed[3];
    const bool amzDated = awsV2AppendCanonicalHeaders(canonicalHeaders, request->getHeaders(), fixed);
    auto toSign = std::make_shared<std::string>();
    toSign->reserve(256);
    toSign->append(WdoHttpTransportUtil::methodName(request->getMethod())).push_back('\n');
    toSign->append(fixed[0]).push_back('\n');
    toSign->append(fixed[1]).push_back('\n');
    if (!amzDated) toSign->append(fixed[2]);
    toSign->push_back('\n');
    toSign->append(canonicalHeaders);
    const auto& bucket = request->getBucket();
    if (!bucket || bucket->empty()) LOG(ERROR) << "bucket is empty";
    toSign->append("/");
    if (bucket) toSign->append(*bucket);
    toSign->append("/");
    if (const auto& key = request->getObject()) toSign->append(*key);
    if (subResources && !subResources->empty()) awsV2AppendDecoded(*toSign, *subResources);

    if (VLOG_IS_ON(3)) {
        LOG(INFO) << "Signed Str " << WdcSignerUtil::loggable(*request, *toSign);
    }
    // Written straight into the text the header keeps.
    auto authorization = std::make_shared<std::string>();
    WdcSignerUtil::appendHmacSha1Authorization(*authorization, "AWS", request->getAuthCredentials(), *toSign);
    request->getSigningContext()->stringToSign = std::move(toSign);
    WdcSignerUtil::putHeader(*request, *S3_AUTHORIZATION, std::move(authorization));
}
