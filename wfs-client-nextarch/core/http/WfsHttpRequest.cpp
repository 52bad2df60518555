/*
 * Writes, signs and addresses the HTTP request of one namespace RPC. prepareRequest fills the XML
 * body from the envelope and the declared parameters; internalPrepareRequest sets the headers,
 * signs with the chosen signer and then forms host and URL. Neither returns its outcome: each
 * leaves it in a status of its own, which has to be read before the request is sent.
 */
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"

#include <ctime>

#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

const std::string WfsHttpRequest::PATH_STYLE_HOST = "127.0.0.1";

namespace {

std::shared_ptr<std::string> reqEmpty() { return std::make_shared<std::string>(); }

// The map is keyed by the pointer, not by the text, so pass string literals: a reused buffer would
// get the name first stored for its address. The returned reference stays valid while the map
// grows, and being per thread it needs no lock.
const std::shared_ptr<std::string>& reqHeaderName(const char* name) {
    // One shared name per constant, made at first use.
    static thread_local std::unordered_map<const char*, std::shared_ptr<std::string>> names;
    auto& slot = names[name];
    if (!slot) slot = std::make_shared<std::string>(name);
    return slot;
}

}  // namespace

// Texts start empty rather than null because the URL code dereferences endpoint and bucket without
// a check; a setter must not be given null for those two. Both statuses start as OK, so they say
// something only after the matching preparation has run.
WfsHttpRequest::WfsHttpRequest()
    : requestType(std::make_shared<std::string>("unknown")),
      endpoint(reqEmpty()),
      service(reqEmpty()),
      region(reqEmpty()),
      bucket(reqEmpty()),
      object(reqEmpty()),
      path(reqEmpty()),
      requestUser(reqEmpty()),
      clientName(reqEmpty()),
      callerContext(reqEmpty()),
      callerContextSignature(reqEmpty()),
      requestXml(std::make_shared<WfsRequestXml>()),
      prepareStatus(WfsStatus::OK()),
      bodyStatus(WfsStatus::OK()) {
    setMethod(WdoHttpMethod::POST);
}

WfsHttpRequest::~WfsHttpRequest() = default;

void WfsHttpRequest::setUserRequestHeaders(HeaderMapPtr headers) {
    VLOG(99) << "requestHeaders " << (userRequestHeaders ? 1 : 0);
    userRequestHeaders = std::move(headers);
}

WfsHttpRequest::StringPtr WfsHttpRequest::getQueryParam(const StringPtr& key) const {
    if (!key) return nullptr;
    auto it = queryParams.find(*key);
    return it == queryParams.end() ? nullptr : it->second;
}

// A null key is ignored and a null value is stored as empty text. Adding the same key again
// replaces its value.
void WfsHttpRequest::addQueryParam(const StringPtr& key, StringPtr value) {
    if (!key) return;
    queryParams[*key] = value ? std::move(value) : reqEmpty();
}

void WfsHttpRequest::initRequestXml(const StringPtr& type) {
    requestXml->initRequest(type, requestUser, bucket, useNewClientVersion, callerContext, callerContextSignature);
}

// Steps run in order and the first failure ends the work before setBody, so a body set by an
// earlier call stays in place. The status, not the presence of a body, tells whether the request
// may go out.
void WfsHttpRequest::prepareRequest() {
    const auto& type = bodyType ? bodyType : requestType;
    const auto failed = [&](const std::string& what) {
        LOG(WARNING) << "Failed to write " << what << " of request " << *type;
        bodyStatus = WfsStatus::Corruption("Failed to write " + what + " of request " + *type);
    };
    if (requestXml->initRequest(type, requestUser, bucket, useNewClientVersion, callerContext, callerContextSignature) <
        0) {
        failed("the envelope");
        return;
    }
    for (const auto* parameter : parameters) {
        if (parameter->addTo(*requestXml) < 0) {
            failed("the parameter " + *parameter->name());
            return;
        }
    }
    auto body = requestXml->getXmlString();
    if (!body) {
        failed("the body");
        return;
    }
    // Reached only when every step succeeded, which also clears a failure left by an earlier call.
    bodyStatus = WfsStatus::OK();
    setBody(std::move(body));
}

WfsHttpRequest::StringPtr WfsHttpRequest::encodePath(const StringPtr& text) { return WfsRequestXml::encodePath(text); }

void WfsHttpRequest::internalPrepareRequest() {
    // The request may be prepared again for a further attempt, so a failure of the last
    // preparation must not carry over.
    prepareStatus = WfsStatus::OK();
    // Requests are signed with real keys or not sent at all.
    if (!authCredentials || !authCredentials->accessKeyId || authCredentials->accessKeyId->empty() ||
        !authCredentials->accessKeySecret || authCredentials->accessKeySecret->empty()) {
        LOG(WARNING) << "no credentials to sign the namespace request with";
        // Preparation goes on after this: headers and URL are still set, but the signing step
        // below is skipped because the status is no longer OK.
        prepareStatus = std::make_shared<WfsStatus>(WdoCode::CredentialsUnavailable,
                                                    "no credentials to sign the namespace request with");
    }
    if (authCredentials && authCredentials->securityToken && !authCredentials->securityToken->empty()) {
        setHeader(reqHeaderName("x-kvy-security-token"), authCredentials->securityToken);
    }
    auto contentType = getHeader(reqHeaderName("Content-Type"));
    if (!contentType || contentType->empty()) {
        setHeader(reqHeaderName("Content-Type"), std::make_shared<std::string>("text/plain"));
    }
    // The user's headers are set after the token and the content type, and before the signer is
    // handed the request.
    if (userRequestHeaders) {
        for (const auto& [name, value] : *userRequestHeaders) {
            VLOG(99) << "userRequestHeader " << name << "@" << wcomOrNull(value);
            setHeader(std::make_shared<std::string>(name), value);
        }
    }
    // The two query texts are joined in the URL, so just one may open with a question mark. If the
    // first is "?a=1", the second starts with '&' and the result is "?a=1&b=2"; if the first is
    // empty, the second is "?b=2".
    auto subResources = WfsHttpUtils::buildQueryParams(queryParams, true, '?');
    auto parameters = WfsHttpUtils::buildQueryParams(queryParams, false, subResources->empty() ? '?' : '&');

    if (prepareStatus->ok()) {
        // Throws std::bad_weak_ptr when the request is not owned by a shared pointer.
        auto self = shared_from_this();
        // Version 0, the default, signs like 4. A number such as 2 reaches the last branch and
        // leaves InvalidParameter in the status, with the request unsigned.
        if (signerVersion == 1) {
            WfsTavlonSignerV1::setAuthorizeHeader(self, subResources);
        } else if (signerVersion == 0 || signerVersion == 4) {
            // The clock is read once, so the date header and the signature are made from the same
            // second.
            long now = static_cast<long>(std::time(nullptr));
            auto query = WfsHttpUtils::buildQueryParamsV4(queryParams);
            setHeader(reqHeaderName("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(now, false));
            WfsTavlonSignerV4::setAuthorizeHeader(self, query, now, false);
        } else {
            LOG(WARNING) << "unsupported signer version " << signerVersion << " for kvy!!!";
            prepareStatus = std::make_shared<WfsStatus>(
                WdoCode::InvalidParameter, "unsupported signer version " + std::to_string(signerVersion) + " for kvy");
        }
    }

    // A URL already present, including one built by an earlier preparation, is kept, and the host
    // is left alone. A changed endpoint, bucket or query parameter therefore reaches the URL only
    // if the caller replaces or empties it first.
    auto url = getUrl();
    if (url && !url->empty()) {
        setRootUrl(url);
        return;
    }
    const std::string scheme = enableHttps_ ? "https://" : "http://";
    if (secondLevelDomain) {
        setRootUrl(std::make_shared<std::string>(scheme + *endpoint));
        auto pieces = WdoStrUtil::splitString(*endpoint, ",");
        if (!pieces || pieces->empty()) {
            LOG(WARNING) << "Not invalid endpoint " << WcomSecretMask::maskUrlSecrets(*endpoint);
            return;
        }
        setHost(std::make_shared<std::string>(PATH_STYLE_HOST));
        setUrl(std::make_shared<std::string>(scheme + *pieces->front() + "/" + *bucket + "/" + *subResources +
                                             *parameters));
    } else {
        auto host = std::make_shared<std::string>(*bucket + "." + *endpoint);
        setHost(host);
        auto root = std::make_shared<std::string>(scheme + *host);
        setRootUrl(root);
        setUrl(std::make_shared<std::string>(*root + "/" + *subResources + *parameters));
    }
}
