#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

#include <arpa/inet.h>

#include <ctime>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomEmptyTexts.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/text/WcomPercentCoding.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV4.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV4.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

using RequestStringPtr = WdcObjectHttpRequest::StringPtr;

RequestStringPtr requestStr(std::string text) { return std::make_shared<std::string>(std::move(text)); }

bool requestEmpty(const RequestStringPtr& text) { return !text || text->empty(); }

// Whether the request holds no header `name`, or an empty one: looked up in place, since a
// missing header's getHeader makes an empty text of its own.
bool requestHeaderEmpty(WdoHttpRequest& request, const RequestStringPtr& name) {
    const auto it = request.getHeaders().find(*name);
    return it == request.getHeaders().end() || requestEmpty(it->second);
}

// Calls visit with each entry of an endpoint list, in order: each piece between commas
// without its leading and trailing spaces, kept when it holds more than spaces and tabs.
// Views into `endpoint`; nothing is collected (one endpoint is the usual case).
template <typename Visit>
void requestForEachEndpoint(const RequestStringPtr& endpoint, Visit&& visit) {
    if (!endpoint) return;
    std::string_view rest(*endpoint);
    while (true) {
        const size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        if (const size_t first = piece.find_first_not_of(' '); first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
            if (piece.find_first_not_of(" \t") != std::string_view::npos) visit(piece);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

bool requestSendsMd5(WdcObjectOperationType operation, bool s3) {
    return operation == WDC_OP_PUT_OBJECT || operation == WDC_OP_UPLOAD_PART ||
           (!s3 && operation == WDC_OP_APPEND_OBJECT);
}

}  // namespace

WdcObjectHttpRequest::WdcObjectHttpRequest()
    : signingContext(std::make_shared<WdcSigningContext>()), prepareStatus(std::make_shared<WdcObjectStatus>()) {
    // The six texts start empty, each a string of its own, made in one block.
    auto texts = wcomEmptyTexts<6>();
    endpoint = std::move(texts[0]);
    s3SldSignedEndpoint = std::move(texts[1]);
    region = std::move(texts[2]);
    service = std::move(texts[3]);
    bucket = std::move(texts[4]);
    object = std::move(texts[5]);
}

WdcObjectHttpRequest::~WdcObjectHttpRequest() = default;

void WdcObjectHttpRequest::setObject(StringPtr key) {
    if (objectType == WDC_OBJECT_TYPE_KVY) {
        object = std::move(key);
    } else {
        object = WdcS3Utils::urlEncode(key, "/");
    }
}

void WdcObjectHttpRequest::addQueryParam(const StringPtr& name, StringPtr value) {
    queryParams[name ? *name : std::string()] = std::move(value);
}

WdcObjectHttpRequest::StringPtr WdcObjectHttpRequest::getQueryParam(const StringPtr& name) const {
    if (!name) return nullptr;
    auto it = queryParams.find(*name);
    return it == queryParams.end() ? nullptr : it->second;
}

void WdcObjectHttpRequest::failPrepare(const std::string& message) {
    LOG(WARNING) << message;
    prepareStatus = std::make_shared<WdcObjectStatus>(4120, requestStr(message));
}

void WdcObjectHttpRequest::internalPrepareRequest() {
    // A new status each time, so that a holder of an earlier one keeps its outcome; the one
    // made with the request is still untouched when no one has seen it.
    if (!prepareStatusUnseen.value) {
        prepareStatus = std::make_shared<WdcObjectStatus>();
    }
    prepareStatusUnseen.value = false;
    if (objectType != WDC_OBJECT_TYPE_KVY && objectType != WDC_OBJECT_TYPE_S3) return;
    if (isBodyWithLocalFile() &&
        !WdcUtils::isReadableFileRange(getBodyWithLocalFile(), getBodySizeWithLocalFile(), getOffsetWithLocalFile())) {
        // Checked before anything is signed or sent: a body that cannot be read whole would
        // go out short, or with the digest of nothing.
        failPrepare("cannot read the local file body " + *getBodyWithLocalFile() + " (" +
                    std::to_string(getBodySizeWithLocalFile()) + " bytes from " +
                    std::to_string(getOffsetWithLocalFile()) + ")");
        return;
    }
    if (objectType == WDC_OBJECT_TYPE_KVY) {
        prepareKvy();
    } else {
        prepareS3();
    }
}

bool WdcObjectHttpRequest::contentMd5Of(bool s3, StringPtr& value) {
    if (isBodyWithLocalFile()) {
        value =
            s3 ? WdcS3Utils::contentMd5(getBodyWithLocalFile(), getBodySizeWithLocalFile(), getOffsetWithLocalFile())
               : WdcKvyUtils::contentMd5(getBodyWithLocalFile(), getBodySizeWithLocalFile(), getOffsetWithLocalFile());
        if (value->empty()) {
            failPrepare("cannot compute the Content-MD5 of the local file body " + *getBodyWithLocalFile());
            return false;
        }
        return true;
    }
    value = s3 ? WdcS3Utils::contentMd5(getBodyBytes()) : WdcKvyUtils::contentMd5(getBodyBytes());
    return true;
}

void WdcObjectHttpRequest::fillSigningContext(const StringPtr& product, int64_t signTime) {
    signingContext->product = product;
    signingContext->region = region;
    signingContext->bucket = bucket;
    signingContext->key = object;
    signingContext->request = weak_from_this();
    signingContext->credentials = credentials;
    signingContext->signTime = signTime;
}

bool WdcObjectHttpRequest::buildAddress(bool s3, std::string_view subResources, std::string_view others) {
    const std::string_view scheme = https ? "https://" : "http://";
    std::string_view firstEntry;
    bool anyEntry = false;
    requestForEachEndpoint(endpoint, [&](std::string_view entry) {
        if (!anyEntry) firstEntry = entry;
        anyEntry = true;
    });
    if (!anyEntry) {
        LOG(WARNING) << "Not invalid endpoint " << WcomSecretMask::maskUrlSecrets(wcomOrNull(endpoint));
        return false;
    }
    const std::string_view objectText = object ? std::string_view(*object) : std::string_view();
    const std::string_view bucketText = bucket ? std::string_view(*bucket) : std::string_view();
    // Path style: the bucket goes into the path, and the Host names the endpoint itself with
    // its port, which is what a server behind that address checks. Virtual host: every entry
    // of a list gets the bucket in front, one by one, and the Host is the first of them.
    const std::string_view hostBucket = secondLevelDomain ? std::string_view() : bucketText;
    const std::string_view dot = secondLevelDomain ? std::string_view() : std::string_view(".");
    auto rootUrl = std::make_shared<std::string>();
    requestForEachEndpoint(endpoint, [&](std::string_view entry) {
        if (!rootUrl->empty()) *rootUrl += ',';
        rootUrl->append(scheme).append(hostBucket).append(dot).append(entry);
    });
    auto host = std::make_shared<std::string>();
    host->reserve(hostBucket.size() + dot.size() + firstEntry.size());
    host->append(hostBucket).append(dot).append(firstEntry);
    auto url = std::make_shared<std::string>();
    // A Kvy key may grow threefold in its encoding.
    const size_t keyRoom = s3 ? objectText.size() : 3 * objectText.size();
    url->reserve(scheme.size() + host->size() + bucketText.size() + keyRoom + subResources.size() + others.size() + 2);
    url->append(scheme).append(*host).append("/");
    if (secondLevelDomain) url->append(bucketText).append("/");
    if (s3) {
        // S3 keys are stored encoded already.
        url->append(objectText);
    } else {
        // Kvy keys are encoded whole (a "/" becomes %2F), straight into the URL
        // (WdcKvyUtils::urlEncode with nothing kept).
        const size_t start = url->size();
        url->resize(start + 3 * objectText.size());
        url->resize(static_cast<size_t>(WcomPercentCoding::encode(objectText, {}, url->data() + start) - url->data()));
    }
    url->append(subResources).append(others);
    setRootUrl(std::move(rootUrl));
    setHost(std::move(host));
    setUrl(std::move(url));
    return true;
}

void WdcObjectHttpRequest::prepareKvy() {
    if (credentials && !requestEmpty(credentials->securityToken)) {
        setHeader(KVY_STS_SECURITY_TOKEN, credentials->securityToken);
    }
    if (requestHeaderEmpty(*this, KVY_CONTENT_TYPE)) {
        setHeader(KVY_CONTENT_TYPE, requestStr("text/plain"));
    }
    if (userRequestHeaders) {
        for (const auto& [name, value] : *userRequestHeaders) {
            if (VLOG_IS_ON(99)) {
                LOG(INFO) << "userRequestHeader " << name << "@"
                          << (value ? WcomSecretMask::maskHeaderValue(name, *value) : std::string(kWcomNullText));
            }
            getHeaders()[name] = value ? value : requestStr("");
        }
    }
    if (md5 && requestSendsMd5(operation, false)) {
        StringPtr value;
        if (!contentMd5Of(false, value)) return;
        setHeader(KVY_CONTENT_MD5, value);
    }
    // The sub-resources, then the other parameters, in one text (a short query stays inside
    // the string itself); only the version-1 signer takes the sub-resources as a string.
    std::string query;
    WdcKvyUtils::appendQueryParams(query, queryParams, true, '?');
    const size_t subResourcesEnd = query.size();
    WdcKvyUtils::appendQueryParams(query, queryParams, false, subResourcesEnd == 0 ? '?' : '&');
    const std::string_view queryText(query);
    const int64_t signTime = static_cast<int64_t>(std::time(nullptr));
    fillSigningContext(KVY_SERVICE_TYPE, signTime);
    if (!buildAddress(false, queryText.substr(0, subResourcesEnd), queryText.substr(subResourcesEnd))) return;
    auto self = shared_from_this();
    if (signerVersion == 1) {
        setHeader(KVY_DATE, WdcKvyUtils::getGmtStrTime(signTime));
        WdcTavlonSignerV1::setAuthorizeHeader(self, requestStr(query.substr(0, subResourcesEnd)));
        return;
    }
    if (signerVersion != 0 && signerVersion != 4) {
        LOG(WARNING) << "unsupported signer version " << signerVersion << " for kvy!!! using signer v4 instead.";
    }
    auto canonicalQuery = WdcKvyUtils::buildQueryParamsV4(queryParams);
    service = KVY_SERVICE_TYPE;
    setHeader(KVY_DATE_V4, WdcKvyUtils::getISO8601Time(signTime, false));
    WdcTavlonSignerV4::setAuthorizeHeader(self, canonicalQuery, signTime, false);
}

void WdcObjectHttpRequest::prepareS3() {
    if (credentials && !requestEmpty(credentials->securityToken)) {
        setHeader(S3_STS_SECURITY_TOKEN, credentials->securityToken);
    }
    // As for Kvy: one text; only the version-2 signer takes the sub-resources as a string.
    std::string query;
    WdcS3Utils::appendQueryParams(query, queryParams, true, '?');
    const size_t subResourcesEnd = query.size();
    WdcS3Utils::appendQueryParams(query, queryParams, false, subResourcesEnd == 0 ? '?' : '&');
    const std::string_view queryText(query);
    const int64_t signTime = static_cast<int64_t>(std::time(nullptr));
    fillSigningContext(S3_SERVICE_TYPE, signTime);
    if (!buildAddress(true, queryText.substr(0, subResourcesEnd), queryText.substr(subResourcesEnd))) return;
    auto self = shared_from_this();
    if (signerVersion == 2) {
        if (requestHeaderEmpty(*this, S3_DATE_V2)) {
            setHeader(S3_DATE_V2, WdcS3Utils::getGmtStrTime(signTime));
        }
        if (md5 && requestSendsMd5(operation, true)) {
            StringPtr value;
            if (!contentMd5Of(true, value)) return;
            setHeader(S3_CONTENT_MD5, value);
        }
        WdcAwsSignerV2::setAuthorizeHeader(self, requestStr(query.substr(0, subResourcesEnd)));
        return;
    }
    if (signerVersion != 0 && signerVersion != 4) {
        LOG(WARNING) << "unsupported signer version " << signerVersion << " for s3!!! using signer v4 instead.";
    }
    auto canonicalQuery = WdcS3Utils::buildQueryParamsV4(queryParams);
    service = S3_SERVICE_TYPE;
    setHeader(S3_DATE_V4, WdcS3Utils::getISO8601Time(signTime, false));
    WdcAwsSignerV4::setAuthorizeHeader(self, canonicalQuery, signTime, false);
    if (isBodyWithLocalFile() && requestHeaderEmpty(*this, S3_CONTENT_SHA256)) {
        failPrepare("cannot compute the SHA-256 of the local file body " + *getBodyWithLocalFile());
    }
}
