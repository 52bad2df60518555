#include "wirax-cloud/core/object/WdcObjectHttpClient.h"

#include <chrono>

#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

// Which credentials an answer in kClientFinalAnswers ends the retries for.
enum class ClientKeys { Any, RoleOnly, StaticOnly };

// Store answers after which another attempt cannot help, in either dialect: the same
// request meets the same answer. A refusal of a write onto a present key is one (Kvy
// FileAlreadyExists to forbid-overwrite, a 412 to the S3 "If-None-Match: *" or any other
// precondition), and so is an append's refusal of its position or of the object (the
// position the store holds does not move for a resend). With temporary role credentials a rejected signature or key (or
// any 403) may be cured by fresh credentials, so those end the retries with static keys only; a disabled user ends them
// with role keys (with static keys its 403 ends them).
struct ClientFinalAnswer {
    const char* word;
    ClientKeys keys;
};

constexpr ClientFinalAnswer kClientFinalAnswers[] = {
    {"404 Not Found", ClientKeys::Any},
    {"NoSuchKey", ClientKeys::Any},
    {"NoSuchInventory", ClientKeys::Any},
    {"NoSuchLifecycle", ClientKeys::Any},
    {"FileAlreadyExists", ClientKeys::Any},
    {"PositionNotEqualToLength", ClientKeys::Any},
    {"ObjectNotAppendable", ClientKeys::Any},
    {"412 Precondition Failed", ClientKeys::Any},
    {"Bad Request", ClientKeys::Any},
    {"ObjectDoesNotMatchPrefixLink", ClientKeys::Any},
    {"SignatureDoesNotMatch", ClientKeys::StaticOnly},
    {"InvalidAccessKeyId", ClientKeys::StaticOnly},
    {"403 Forbidden", ClientKeys::StaticOnly},
    {"InvalidObjectState", ClientKeys::Any},
    {"InvalidRange", ClientKeys::Any},
    {"UserDisable", ClientKeys::RoleOnly},
    {"OperationNotSupported", ClientKeys::Any},
    {"RestoreAlreadyInProgress", ClientKeys::Any},
};

const std::vector<std::string>& clientForceUpdateKeys() {
    static const std::vector<std::string> words = {"SecurityTokenExpired", "SignatureDoesNotMatch",
                                                   "InvalidAccessKeyId", "403 Forbidden"};
    return words;
}

// Whether the store's answer is the given word of the lists: an HTTP status phrase is
// compared with the answer's HTTP status, anything else with the store's error code.
bool clientStoreSays(const WdcObjectStatus& status, const std::string& word) {
    if (word == "404 Not Found") return status.httpStatus == 404;
    if (word == "403 Forbidden") return status.httpStatus == 403;
    if (word == "Bad Request") return status.httpStatus == 400;
    if (word == "412 Precondition Failed") return status.httpStatus == 412;
    return status.errorCode && *status.errorCode == word;
}

bool clientStoreSaysAny(const std::shared_ptr<WdoStatus>& status, const std::vector<std::string>& words) {
    auto objectStatus = std::dynamic_pointer_cast<WdcObjectStatus>(status);
    if (!objectStatus || !objectStatus->completed) return false;
    for (const auto& word : words) {
        if (clientStoreSays(*objectStatus, word)) return true;
    }
    return false;
}

std::string clientMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return wcomOrNull(status ? status->message : nullptr);
}

}  // namespace

std::string WdcObjectHttpClient::identify(std::shared_ptr<WdoHandleCtx> ctx,
                                          std::shared_ptr<WdoHttpClientOptions> options) {
    return identifyKind("WdcObject", ctx, options);
}

std::shared_ptr<WdoHttpClient> WdcObjectHttpClient::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                           std::shared_ptr<WdoHttpClientOptions> options) {
    if (!options) return nullptr;
    auto client = std::make_shared<WdcObjectHttpClient>();
    client->init(ctx, options);
    if (ctx->isOk()) return client;
    LOG(WARNING) << "init http client failed, " << clientMessage(ctx);
    return nullptr;
}

int64_t WdcObjectHttpClient::getCurrentTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WdcObjectHttpClient::init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) {
    WdoHttpClient::init(ctx, options);
    if (!ctx->isOk()) return;
    auto objectHttpOptions = std::dynamic_pointer_cast<WdcObjectHttpOptions>(options);
    if (!objectHttpOptions) {
        ctx->setError(1001, "http options are not object-store options");
        return;
    }
    auto providerOptions = objectHttpOptions->getCredentialProviderOptions();
    if (!providerOptions) {
        ctx->setError(1001, "credential provider options is null");
        return;
    }
    auto authService = WdoStoreCore::getInstance().getCloudAuthService();
    objectOptions = options;
    credentialProvider = authService->getRepository()->getCredentialProvider(ctx, providerOptions);
    if (!ctx->isOk()) {
        auto status = ctx->getStatus();
        LOG(WARNING) << "Failed to init WcomTavlonCloudAuth, ErrorCode: " << status->code
                     << " , ErrorMessage: " << clientMessage(ctx);
    }
}

fluxcoro::coro::Lazy<void> WdcObjectHttpClient::doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                                   std::shared_ptr<WdoHttpResponse> response) {
    auto objectRequest = std::dynamic_pointer_cast<WdcObjectHttpRequest>(request);
    auto objectResponse = std::dynamic_pointer_cast<WdcObjectHttpResponse>(response);
    if (!objectRequest || !objectResponse) {
        response->setStatus(4120, std::make_shared<std::string>("not an object request and response"));
        co_return;
    }
    auto endpoint = objectRequest->getEndpoint();
    if (!endpoint || endpoint->empty()) {
        const std::string text = "Failed to get object endpoint, please check your configuration.";
        LOG(ERROR) << text;
        response->setStatus(23005, std::make_shared<std::string>(text));
        co_return;
    }
    if (!credentialProvider) {
        response->setStatus(1001, std::make_shared<std::string>("object client has no credential provider"));
        co_return;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto fetch = std::make_shared<WdoAuthCredentialsOptions>();
    fetch->forceUpdate = false;
    fetch->intervalMillis = 60000;
    // A fetch keeps the request on the thread it is sent from (see await_in_place).
    auto credentials = co_await coro_io::await_in_place(credentialProvider->asyncGetCredentials(ctx, fetch));
    if (!ctx->isOk()) {
        LOG(WARNING) << clientMessage(ctx);
        response->setStatus(ctx->getStatus()->code, ctx->getStatus()->message);
        co_return;
    }
    if (!credentials || credentials->isEmpty()) {
        // Requests are signed with real credentials or not sent at all.
        response->setStatus(1001, std::make_shared<std::string>("no credentials to sign the object request with"));
        co_return;
    }
    objectRequest->setAuthCredentials(credentials);
    objectRequest->internalPrepareRequest();
    auto prepared = objectRequest->getPrepareStatus();
    if (prepared && prepared->code != 0) {
        response->setStatus(prepared->code, prepared->message);
        co_return;
    }
    objectResponse->setSigningContext(objectRequest->getSigningContext());
    co_await WdoHttpClient::doAsyncSendRequest(request, response);

    objectResponse->setSigningContext(objectRequest->getSigningContext());
    if (auto status = std::dynamic_pointer_cast<WdcObjectStatus>(objectResponse->getStatus())) {
        status->endPoint = objectRequest->getEndpoint();
        status->requestId = objectResponse->getRequestId();
    }
}

std::string WdcObjectHttpClient::waitedService(const std::shared_ptr<WdoHttpRequest>& request) {
    auto objectRequest = std::dynamic_pointer_cast<WdcObjectHttpRequest>(request);
    const auto endpoint = objectRequest ? objectRequest->getEndpoint() : nullptr;
    return "object store " + WcomSecretMask::maskUrl(endpoint ? *endpoint : std::string(kWcomNullText));
}

bool WdcObjectHttpClient::shouldRetry(std::shared_ptr<WdoStatus> status) {
    const bool roleKeys = !credentialProvider || credentialProvider->isSts();
    auto objectStatus = std::dynamic_pointer_cast<WdcObjectStatus>(status);
    if (!objectStatus || !objectStatus->completed) return true;
    for (const auto& answer : kClientFinalAnswers) {
        if (answer.keys == (roleKeys ? ClientKeys::StaticOnly : ClientKeys::RoleOnly)) continue;
        if (clientStoreSays(*objectStatus, answer.word)) return false;
    }
    return true;
}

bool WdcObjectHttpClient::refreshMayCure(const std::shared_ptr<WdoStatus>&) {
    return !credentialProvider || credentialProvider->isSts();
}

void WdcObjectHttpClient::beforeRetryWait(const std::shared_ptr<WdoHttpRequest>& request,
                                          const std::shared_ptr<WdoStatus>& status) {
    if (auto objectRequest = std::dynamic_pointer_cast<WdcObjectHttpRequest>(request)) {
        auto objectStatus = std::dynamic_pointer_cast<WdcObjectStatus>(status);
        const bool refused = objectStatus && objectStatus->completed && objectStatus->httpStatus >= 400 &&
                             objectStatus->httpStatus < 500;
        if (!refused) objectRequest->noteSendMayHaveStored();
    }
    WdoHttpClient::beforeRetryWait(request, status);
}

fluxcoro::coro::Lazy<void> WdcObjectHttpClient::asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                                    std::shared_ptr<WdoStatus> status) {
    auto objectRequest = std::dynamic_pointer_cast<WdcObjectHttpRequest>(request);
    if (!objectRequest || !credentialProvider) co_return;
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto fetch = std::make_shared<WdoAuthCredentialsOptions>();
    // A refusal of the keys the request was signed with (any 403, or the store naming the keys)
    // is cured only by keys fetched afresh; after any other failure the held keys serve.
    fetch->forceUpdate = clientStoreSaysAny(status, clientForceUpdateKeys());
    fetch->intervalMillis = 60000;
    if (fetch->forceUpdate) fetch->refusedCredentials = objectRequest->getAuthCredentials();
    auto credentials = co_await credentialProvider->asyncGetCredentials(ctx, fetch);
    if (ctx->isOk() && credentials && !credentials->isEmpty()) {
        objectRequest->setAuthCredentials(credentials);
        objectRequest->internalPrepareRequest();
        auto prepared = objectRequest->getPrepareStatus();
        if (prepared && prepared->code != 0 && status) {
            status->code = prepared->code;
            status->message = prepared->message;
        }
        co_return;
    }
    if (status) {
        auto failure = ctx->getStatus();
        status->code = ctx->isOk() ? 1001 : failure->code;
        status->message = ctx->isOk() ? std::make_shared<std::string>("no credentials to sign the object request with")
                                      : failure->message;
    }
}
