#include "wirax-store/core/auth/WdoAuthStsHttpClient.h"

#include <chrono>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/auth/WdoAuthStsHttpOptions.h"
#include "wirax-store/core/auth/WdoAuthStsHttpRequest.h"
#include "wirax-store/core/http/WdoHttpClientRepository.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {
const std::vector<std::string>& stsIgnoreKeysNonRoleAK() {
    static const std::vector<std::string> keys = {
        "404 Not Found",         "NoSuchKey",          "Bad Request",  "ObjectDoesNotMatchPrefixLink",
        "SignatureDoesNotMatch", "InvalidAccessKeyId", "403 Forbidden"};
    return keys;
}

const char* const kStsNoSigningKeys = "security-token service request has no signing access key; nothing was sent.";
}  // namespace

std::shared_ptr<WdoHttpClient> WdoAuthStsHttpClient::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                            std::shared_ptr<WdoHttpClientOptions> options) {
    if (!options) {
        return nullptr;
    }
    auto client = std::make_shared<WdoAuthStsHttpClient>();
    client->init(ctx, options);
    return ctx->isOk() ? client : nullptr;
}

std::string WdoAuthStsHttpClient::identify(std::shared_ptr<WdoHandleCtx> ctx,
                                           std::shared_ptr<WdoHttpClientOptions> options) {
    std::string key = "TYPE:WdoAuthSts";
    if (!options) {
        ctx->setError(WdoCode::InvalidArgument, "config is null");
        return key;
    }
    auto cacheKey = options->getCacheKey();
    if (cacheKey && !cacheKey->empty()) {
        key += "." + *cacheKey;
    }
    // Retry policy and time-outs belong to the client too: callers with other settings
    // must not share one.
    return key + "#" + behaviourKey(*options) + ";ca=" + options->getString("https.ca.file", "");
}

int64_t WdoAuthStsHttpClient::getCurrentTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WdoAuthStsHttpClient::init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) {
    WdoHttpClient::init(ctx, options);
    if (!ctx->isOk()) {
        return;
    }
    auto stsOptions = std::dynamic_pointer_cast<WdoAuthStsHttpOptions>(options);
    if (!stsOptions) {
        ctx->setError(WdoCode::InvalidParameter, "sts credential options is null");
        return;
    }
    credentials_ = stsOptions->getCredentials();
}

void WdoAuthStsHttpClient::doSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                         std::shared_ptr<WdoHttpResponse> response) {
    fluxcoro::coro::syncAwait(doAsyncSendRequest(std::move(request), std::move(response)));
}

fluxcoro::coro::Lazy<void> WdoAuthStsHttpClient::doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                                    std::shared_ptr<WdoHttpResponse> response) {
    auto stsRequest = std::dynamic_pointer_cast<WdoAuthStsHttpRequest>(request);
    if (!stsRequest || !response) {
        if (response) {
            response->setStatus(WdoCode::CredentialsUnavailable,
                                std::make_shared<std::string>("not a security-token service request"));
        }
        co_return;
    }
    auto endpoint = stsRequest->getEndpoint();
    if (!endpoint || endpoint->empty()) {
        const char* text = "Failed to get object endpoint, please check your configuration.";
        LOG(ERROR) << text;
        response->setStatus(WdoCode::CredentialsUnavailable, std::make_shared<std::string>(text));
        co_return;
    }
    stsRequest->setAuthCredentials(credentials_);
    if (!stsRequest->internalPrepareRequest()) {
        LOG(ERROR) << kStsNoSigningKeys;
        response->setStatus(WdoCode::CredentialsUnavailable, std::make_shared<std::string>(kStsNoSigningKeys));
        co_return;
    }
    co_await WdoHttpClient::doAsyncSendRequest(request, response);
    if (!response->getStatus()) {
        LOG(ERROR) << "Shouldn't be here";
    }
}

bool WdoAuthStsHttpClient::shouldRetry(std::shared_ptr<WdoStatus> status) {
    if (status && WdoHttpErrorMapping::isFinalAnswer(status->code, wcomOrNull(status->message))) {
        return false;
    }
    const std::string text = status ? status->toString() : std::string("null");
    for (const auto& key : stsIgnoreKeysNonRoleAK()) {
        if (text.find(key) != std::string::npos) {
            return false;
        }
    }
    return true;
}

std::string WdoAuthStsHttpClient::waitedService(const std::shared_ptr<WdoHttpRequest>& request) {
    auto stsRequest = std::dynamic_pointer_cast<WdoAuthStsHttpRequest>(request);
    const auto endpoint = stsRequest ? stsRequest->getEndpoint() : nullptr;
    return "security-token service " + WcomSecretMask::maskUrl(endpoint ? *endpoint : std::string(kWcomNullText));
}

fluxcoro::coro::Lazy<void> WdoAuthStsHttpClient::asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                                     std::shared_ptr<WdoStatus>) {
    if (auto stsRequest = std::dynamic_pointer_cast<WdoAuthStsHttpRequest>(request)) {
        stsRequest->internalPrepareRequest();
    }
    co_return;
}
