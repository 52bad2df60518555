#include "wirax-store/core/auth/WdoAuthStsCredentialsProvider.h"

#include <cstdio>
#include <mutex>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-base/core/WcomWaitNotice.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoCloudAuthRepository.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/auth/WdoTavlonMetaClient.h"

namespace {
std::atomic<int64_t> stsProviderPauseUnitMillis{1000};

int stsProviderCode(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return status ? status->code : 0;
}

std::string stsProviderMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    return wcomOrNull(status ? status->message : nullptr);
}

// Outcomes that another attempt cannot change: access denied, and a configuration error of
// the source (a bad provider string, a secrets path that is not a readable regular file).
bool stsProviderFinal(const std::shared_ptr<WdoHandleCtx>& ctx) {
    const int code = stsProviderCode(ctx);
    return code == WdoCode::AccessDenied || code == WdoCode::InvalidParameter;
}

bool stsProviderUsable(const std::shared_ptr<WdoAuthCredentials>& credentials) {
    return credentials && !credentials->isEmpty();
}

// After `fetches` failed fetches: the source's own message says what its last fetch did, and
// the line gets how many fetches there were, since the source's count (requests of one fetch)
// is not the whole of what was done.
void stsProviderCountFetches(const std::shared_ptr<WdoHandleCtx>& ctx, int fetches) {
    if (fetches > 1 && !ctx->isOk()) {
        const std::string message =
            "Gave up after " + std::to_string(fetches) + " fetches; the last: " + stsProviderMessage(ctx);
        ctx->setError(stsProviderCode(ctx), message.c_str());
    }
}

fluxcoro::coro::Lazy<void> stsProviderPause(int count) {
    const int64_t unit = stsProviderPauseUnitMillis.load();
    co_await WdoTavlonMetaClient::pause(static_cast<int64_t>(count) * count * unit);
}

// Before the pause that follows a failed attempt: the first one for each source is said on
// standard error and in the log, so that a command that waits says what it waits for.
void stsProviderNoteRetry(const std::shared_ptr<WdoHandleCtx>& ctx, const std::string& providerText) {
    const std::string reason =
        ctx->isOk() ? std::string("no keys in its answer")
                    : WcomSecretMask::maskAnswer(WcomSecretMask::maskUrlSecrets(stsProviderMessage(ctx)));
    WcomWaitNotice::firstFailure(
        "credential source " + providerText,
        "credential source " + providerText + " gave no keys (" + WcomShownText::serviceText(reason) + "); retrying");
}

fluxcoro::coro::Lazy<void> stsProviderSetRole(const std::shared_ptr<WdoTavlonMetaClient>& dispatcher) {
    auto role = WdoStoreCore::getInstance().getCloudAuthService()->getDefaultKmvRole();
    co_await dispatcher->setKmvRoleName(role);
}
}  // namespace

void WdoAuthStsCredentialsProvider::setRetryPauseUnitMillis(int64_t millis) {
    stsProviderPauseUnitMillis.store(millis < 0 ? 0 : millis);
}

int64_t WdoAuthStsCredentialsProvider::getRetryPauseUnitMillis() { return stsProviderPauseUnitMillis.load(); }

std::shared_ptr<WdoAuthCredentialsProvider> WdoAuthStsCredentialsProvider::create(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    auto provider = std::make_shared<WdoAuthStsCredentialsProvider>();
    provider->init(std::move(ctx), std::move(options));
    return provider;
}

std::string WdoAuthStsCredentialsProvider::identify(std::shared_ptr<WdoHandleCtx>,
                                                    std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    std::string key = "TYPE:STS";
    if (options) {
        auto cacheKey = options->getCacheKey();
        if (cacheKey && !cacheKey->empty()) {
            key += ";" + *cacheKey;
        }
    }
    return key;
}

void WdoAuthStsCredentialsProvider::init(std::shared_ptr<WdoHandleCtx> ctx,
                                         std::shared_ptr<WdoAuthCredentialsProviderOptions> options) {
    _providerOptions = std::dynamic_pointer_cast<WdoAuthStsCredentialsProviderOptions>(options);
    if (!_providerOptions) {
        char text[256];
        std::snprintf(text, sizeof(text), "%s:%s(%d) - %s null", "WdoAuthStsCredentialsProvider.cpp", "init", __LINE__,
                      "_providerOptions");
        ctx->setError(WdoCode::CredentialOptionsInvalid, text);
        return;
    }
    internalInit(ctx, _providerOptions->getProviderType());
}

void WdoAuthStsCredentialsProvider::internalInit(std::shared_ptr<WdoHandleCtx> ctx, std::string providerType) {
    fluxcoro::coro::syncAwait(asyncInternalInit(std::move(ctx), std::move(providerType)));
}

void WdoAuthStsCredentialsProvider::noteFetchFailed(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto status = ctx->getStatus();
    std::unique_lock<std::shared_mutex> lock(_rwLock);
    ++_fetchesEnded;
    _lastFetchFailureCode = status && status->code != 0 ? status->code : WdoCode::CredentialsUnavailable;
    _lastFetchFailureMessage = status ? status->message : nullptr;
}

std::shared_ptr<WdoAuthCredentials> WdoAuthStsCredentialsProvider::readCredentials() {
    std::shared_lock<std::shared_mutex> lock(_rwLock);
    return _credentials;
}

fluxcoro::coro::Lazy<void> WdoAuthStsCredentialsProvider::asyncInternalInit(std::shared_ptr<WdoHandleCtx> ctx,
                                                                            std::string providerType) {
    auto guard = co_await _initMutex.coScopedLock();
    if (_initialized.load()) {
        co_return;
    }
    auto dispatcher = WdoTavlonMetaClient::instance(providerType);
    CommonTimer timer;
    if (providerType == "KMV_ROLE") {
        co_await stsProviderSetRole(dispatcher);
    }
    const int attempts = _providerOptions->isAssumeRole() ? 1 : 6;
    std::shared_ptr<WdoAuthCredentials> result;
    for (int count = 0;;) {
        ctx->clear();
        result = co_await dispatcher->asyncGetCredentials(ctx, _providerOptions, nullptr, false);
        if (stsProviderFinal(ctx)) {
            break;
        }
        if (ctx->isOk() && stsProviderUsable(result)) {
            break;
        }
        ++count;
        if (count >= attempts) {
            stsProviderCountFetches(ctx, count);
            break;
        }
        stsProviderNoteRetry(ctx, WdoAuthStsCredentialsProviderOptions::providerLogText(_providerOptions->provider));
        co_await stsProviderPause(count);
    }
    const std::string providerText = WdoAuthStsCredentialsProviderOptions::providerLogText(_providerOptions->provider);
    std::shared_ptr<WdoAuthCredentials> held;
    if (ctx->isOk() && stsProviderUsable(result)) {
        held = result;
        LOG(INFO) << "Auth initialized"
                  << ", current time: " << CommonTimer::currentTimeMillis() << ", updated time: " << result->updatedTime
                  << ", accessKeyId: " << result->idForLog() << ", time elapsed: " << timer.elapsed2();
    } else if (ctx->isOk()) {
        LOG(WARNING) << "cannot get token from provider: " << providerText;
        ctx->setError(WdoCode::CredentialsUnavailable, ("cannot get token from provider " + providerText).c_str());
        held = std::make_shared<WdoAuthCredentials>();
    } else {
        LOG(WARNING) << "failed to get token from provider: " << providerText
                     << " , ErrorCode: " << stsProviderCode(ctx) << " , ErrorMessage: " << stsProviderMessage(ctx);
        held = std::make_shared<WdoAuthCredentials>();
    }
    {
        std::unique_lock<std::shared_mutex> lock(_rwLock);
        _credentials = held;
    }
    _initialized.exchange(true);
}

std::shared_ptr<WdoAuthCredentials> WdoAuthStsCredentialsProvider::getCredentials(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) {
    return fluxcoro::coro::syncAwait(asyncGetCredentials(std::move(ctx), std::move(options)));
}

fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> WdoAuthStsCredentialsProvider::asyncGetCredentials(
    std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) {
    if (!_providerOptions) {
        ctx->setError(WdoCode::CredentialOptionsInvalid, "credential provider options is null");
        co_return nullptr;
    }
    const std::string providerType = _providerOptions->getProviderType();
    const bool forceUpdate = options ? options->forceUpdate : false;
    const int64_t interval = options ? options->intervalMillis : 60000;
    if (VLOG_IS_ON(99)) {
        VLOG(99) << "Token key: " << _providerOptions->getCacheKeyForLog()
                 << ", force update: " << (forceUpdate ? 1 : 0);
    }
    if (!_initialized.load()) {
        co_await asyncInternalInit(ctx, providerType);
        auto held = readCredentials();
        if (ctx->isOk() && stsProviderUsable(held)) {
            co_return held;
        }
        if (ctx->isOk()) {
            // Another caller's first fetch ended without usable credentials.
            ctx->setError(WdoCode::CredentialsUnavailable,
                          ("cannot get token from provider " +
                           WdoAuthStsCredentialsProviderOptions::providerLogText(_providerOptions->provider))
                              .c_str());
        }
        co_return nullptr;
    }
    const std::string providerText = WdoAuthStsCredentialsProviderOptions::providerLogText(_providerOptions->provider);
    uint64_t fetchesSeen = 0;
    {
        std::shared_lock<std::shared_mutex> lock(_rwLock);
        if (!forceUpdate && stsProviderUsable(_credentials)) {
            if (VLOG_IS_ON(99)) {
                VLOG(99) << "Get the updated token from cache, token key: " << _providerOptions->getCacheKeyForLog()
                         << ", force update: 0, accessKeyId: " << _credentials->idForLog();
            }
            co_return _credentials;
        }
        fetchesSeen = _fetchesEnded;
    }
    // Fetches take turns. Requests that need one at once (refused with the same keys, or
    // finding the same record run out) are answered by the first fetch: a request that waited
    // while a fetch ended takes that fetch's outcome, its failure too, instead of asking the
    // source again (and waiting out the source's pauses once more).
    auto turn = co_await _fetchMutex.coScopedLock();
    {
        std::shared_lock<std::shared_mutex> lock(_rwLock);
        if (_fetchesEnded != fetchesSeen) {
            if (_lastFetchFailureCode != 0) {
                ctx->setError(_lastFetchFailureCode, _lastFetchFailureMessage);
                co_return nullptr;
            }
            if (stsProviderUsable(_credentials)) co_return _credentials;
        }
    }
    std::shared_ptr<WdoAuthCredentials> old;
    {
        std::shared_lock<std::shared_mutex> lock(_rwLock);
        if (!forceUpdate && stsProviderUsable(_credentials)) {
            if (VLOG_IS_ON(99)) {
                VLOG(99) << "Get the updated token from cache, token key: " << _providerOptions->getCacheKeyForLog()
                         << ", force update: " << (forceUpdate ? 1 : 0)
                         << ", accessKeyId: " << _credentials->idForLog();
            }
            co_return _credentials;
        }
        const int64_t now = CommonTimer::currentTimeMillis();
        LOG(INFO) << "Credential provider: " << providerText << ", current time: " << now
                  << ", updated time: " << _credentials->updatedTime << ", interval millis: " << interval
                  << ", force update: " << (forceUpdate ? 1 : 0) << ", accessKeyId: " << _credentials->idForLog();
        // A service refused keys with a 403. While they are the held ones only the source
        // can cure it, whenever the last fetch was; once another request has replaced them,
        // the held record is what a fetch would give, and the source is not asked again for
        // each request that was signed with the refused keys.
        const std::shared_ptr<WdoAuthCredentials> refused = options ? options->refusedCredentials : nullptr;
        if (forceUpdate && refused && stsProviderUsable(_credentials) &&
            !WdoAuthCredentials::equals(refused, _credentials)) {
            co_return _credentials;
        }
        // A forced refresh with no refusal behind it is spaced out: a record that a forced
        // refresh fetched within the interval is handed out again, so that a loop of such
        // refreshes cannot hammer the source. Sources that stamp no time are asked every time.
        if (forceUpdate && !refused && stsProviderUsable(_credentials) && _credentials->updatedTime != 0 &&
            now - interval < _lastForcedFetchMillis.load()) {
            co_return _credentials;
        }
    }
    CommonTimer timer;
    auto dispatcher = WdoTavlonMetaClient::instance(providerType);
    if (providerType == "KMV_ROLE") {
        co_await stsProviderSetRole(dispatcher);
    }
    const int attempts = providerType == "ASSUME_ROLE" ? 1 : 6;
    {
        std::shared_lock<std::shared_mutex> lock(_rwLock);
        old = std::make_shared<WdoAuthCredentials>(_credentials->accessKeyId, _credentials->accessKeySecret,
                                                   _credentials->securityToken, _credentials->updatedTime);
    }
    std::shared_ptr<WdoAuthCredentials> fresh;
    for (int count = 0;;) {
        ctx->clear();
        fresh = co_await dispatcher->asyncGetCredentials(ctx, _providerOptions, old, forceUpdate);
        if (stsProviderFinal(ctx)) {
            break;
        }
        if (ctx->isOk()) {
            if (!fresh) {
                LOG(WARNING) << "the newCredentials is nullptr.";
            } else {
                const bool keyUpdated = !WdoStrUtil::equals(old->accessKeyId, fresh->accessKeyId);
                const bool secretUpdated = !WdoStrUtil::equals(old->accessKeySecret, fresh->accessKeySecret);
                const bool tokenUpdated = !WdoStrUtil::equals(old->securityToken, fresh->securityToken);
                LOG(INFO) << "Update auth retry " << count << ": key updated = " << keyUpdated
                          << ", secret updated = " << secretUpdated << ", token updated = " << tokenUpdated;
                bool sameAgain = false;
                if (*_providerOptions->provider == "GHX") {
                    LOG(INFO) << "Credential provider: " << *_providerOptions->provider
                              << " is deprecated, please use the KMV_ROLE provider.";
                    sameAgain = forceUpdate && WdoAuthCredentials::equals(old, fresh);
                }
                if (!sameAgain && !fresh->isEmpty()) {
                    break;
                }
            }
        }
        ++count;
        if (count >= attempts) {
            stsProviderCountFetches(ctx, count);
            break;
        }
        stsProviderNoteRetry(ctx, providerText);
        co_await stsProviderPause(count);
    }
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to update token from provider: " << providerText
                     << " , ErrorCode: " << stsProviderCode(ctx) << " , ErrorMessage: " << stsProviderMessage(ctx);
        noteFetchFailed(ctx);
        co_return nullptr;
    }
    if (!stsProviderUsable(fresh)) {
        // The source answered without an error but gave nothing to sign with: hand out no
        // record, and keep the held one for the next request to try again.
        LOG(WARNING) << "cannot get token from provider: " << providerText;
        ctx->setError(WdoCode::CredentialsUnavailable, ("cannot get token from provider " + providerText).c_str());
        noteFetchFailed(ctx);
        co_return nullptr;
    }
    std::unique_lock<std::shared_mutex> lock(_rwLock);
    ++_fetchesEnded;
    _lastFetchFailureCode = 0;
    _lastFetchFailureMessage.reset();
    if (forceUpdate) {
        _lastForcedFetchMillis.store(CommonTimer::currentTimeMillis());
    }
    if (WdoAuthCredentials::equals(_credentials, fresh)) {
        LOG(INFO) << "Auth not entirely updated, time elapsed " << timer.elapsed2();
    } else {
        _credentials = fresh;
        LOG(INFO) << "Auth updated"
                  << ", current time: " << CommonTimer::currentTimeMillis() << ", updated time: " << fresh->updatedTime
                  << ", force update: " << (forceUpdate ? 1 : 0) << ", accessKeyId: " << fresh->idForLog()
                  << ", time elapsed: " << timer.elapsed2();
    }
    co_return _credentials;
}
