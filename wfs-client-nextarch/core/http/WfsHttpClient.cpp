#include "wfs-client-nextarch/core/http/WfsHttpClient.h"

#include <arpa/inet.h>

#include <charconv>
#include <chrono>
#include <mutex>
#include <thread>

#include "coroutine/coro_io/sync_call.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpResponse.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStrUtil.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoCloudAuthService.h"
#include "wirax-store/core/http/WdoHttpClientService.h"
#include "wirax-store/core/http/WdoHttpCoroClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

namespace {

constexpr int kHaStandbyCode = WdoCode::HttpStatusBase + 502;
constexpr int kHaHostDownCode = WdoCode::HttpConnectFailure;
// The curl transport reports a refused or failed connection as 2000.
constexpr int kHaConnectFailedCode = WdoCode::HttpFailure;

bool haIsHostDown(int code) { return code == kHaHostDownCode || code == kHaConnectFailedCode; }

// What a namespace call reports when it has no usable client.
constexpr char kNoClientMessage[] = "Failed to get WfsHttpClient, please check your configuration.";

const char* const kHaIgnoredWithRoles[] = {
    "404 Not Found",      "NoSuchKey",    "Bad Request", "ObjectDoesNotMatchPrefixLink",
    "InvalidObjectState", "InvalidRange", "UserDisable"};
const char* const kHaIgnoredWithKeys[] = {
    "404 Not Found",         "NoSuchKey",          "Bad Request",   "ObjectDoesNotMatchPrefixLink",
    "SignatureDoesNotMatch", "InvalidAccessKeyId", "403 Forbidden", "InvalidObjectState",
    "InvalidRange"};
const char* const kHaForceUpdateKeys[] = {"SecurityTokenExpired", "SignatureDoesNotMatch", "InvalidAccessKeyId"};

template <size_t N>
bool haContainsAny(const std::string& text, const char* const (&keys)[N]) {
    for (const char* key : keys) {
        if (text.find(key) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::string WfsHttpClient::identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) {
    return identifyKind("Wfs", ctx, options);
}

std::shared_ptr<WdoHttpClient> WfsHttpClient::create(std::shared_ptr<WdoHandleCtx> ctx,
                                                     std::shared_ptr<WdoHttpClientOptions> options) {
    if (!options) return nullptr;
    auto client = std::make_shared<WfsHttpClient>();
    client->init(ctx, options);
    return ctx->isOk() ? client : nullptr;
}

void WfsHttpClient::init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) {
    WdoHttpClient::init(ctx, options);
    if (!ctx->isOk()) return;
    auto wfsOptions = std::dynamic_pointer_cast<WfsHttpOptions>(options);
    if (!wfsOptions || !wfsOptions->getCredentialProviderOptions()) {
        ctx->setError(WdoCode::InvalidParameter, "credential provider options is null");
        return;
    }
    credentialProviderOptions = wfsOptions->getCredentialProviderOptions();
    credentialProvider = WdoStoreCore::getInstance().getCloudAuthService()->getRepository()->getCredentialProvider(
        ctx, credentialProviderOptions);
    if (!ctx->isOk()) {
        auto status = ctx->getStatus();
        LOG(WARNING) << "Failed to init WcomTavlonCloudAuth, ErrorCode: " << status->code
                     << " , ErrorMessage: " << wcomOrNull(status->message);
        return;
    }
    if (!credentialProvider) {
        // No provider kind is registered: nothing could ever be signed, so no client.
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::Corruption, kNoClientMessage, ""));
        return;
    }
    auto list = wfsOptions->getHttpAddress();
    haEnabled = list && !list->empty();
    if (haEnabled) {
        LOG(INFO) << "Initialize HA Http Client.";
        addressListText = list;
        std::unique_lock lock(addressLock);
        initAddressList(addressListText);
        // A connection that cannot be made fails over to the next address; trying it again
        // on the same address inside the attempt only delays that.
        const WdoHttpLibType kind = options->getHttpLib();
        if (kind != WDO_HTTP_LIB_BRPC && kind != WDO_HTTP_LIB_CURL) {
            setClient(kind, std::make_shared<WdoHttpCoroClient>(options, 0));
        }
    }
}

int64_t WfsHttpClient::retryIntervalMs() const { return options ? options->getRetryInterval() : 0; }

void WfsHttpClient::waitRetryInterval() {
    const int64_t ms = retryIntervalMs();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WfsHttpClient::initAddressList(const StringPtr& text) {
    LOG(INFO) << "new address list: " << wcomOrNull(text);
    addressIndex.clear();
    addresses.clear();
    if (text) {
        auto pieces = WdoStrUtil::splitString(*text, ",");
        for (const auto& piece : *pieces) {
            if (!piece || piece->empty() || addressIndex.count(*piece) != 0) continue;
            addressIndex[*piece] = static_cast<int32_t>(addresses.size());
            addresses.push_back(piece);
        }
    }
    addressCount = static_cast<int32_t>(addresses.size());
}

void WfsHttpClient::refreshAddressList() {
    initAddressList(addressListText);
    leaderIndex = 0;
    currentIndex = 0;
}

void WfsHttpClient::getCurrentAddressInfo(StringPtr& address, int& count) {
    std::shared_lock lock(addressLock);
    address = addressCount > 0 ? addresses[currentIndex] : nullptr;
    count = addressCount;
}

WfsHttpClient::StringPtr WfsHttpClient::getNextAddress(AddressSet& excluded) { return nextAddress(excluded, true); }

WfsHttpClient::StringPtr WfsHttpClient::nextAddress(AddressSet& excluded, bool waitAfterReload) {
    {
        std::shared_lock lock(addressLock);
        if (addressCount == 0) return nullptr;
        if (excluded.count(*addresses[currentIndex]) == 0) {
            VLOG(99) << "Address list already points to a new address.";
            return addresses[currentIndex];
        }
    }
    std::unique_lock lock(addressLock);
    if (addressCount == 0) return nullptr;
    if (excluded.count(*addresses[currentIndex]) == 0) {
        VLOG(99) << "Address list already points to another address.";
        return addresses[currentIndex];
    }
    const int32_t start = currentIndex;
    for (int32_t step = 1; step < addressCount; ++step) {
        int32_t index = (start + step) % addressCount;
        if (excluded.count(*addresses[index]) == 0) {
            currentIndex = index;
            return addresses[index];
        }
    }
    LOG(INFO) << "All addresses have been tried. Will refresh address list.";
    refreshAddressList();
    excluded.clear();
    lock.unlock();
    // The reload wait holds no lock, so other callers are not stalled behind it.
    if (waitAfterReload) waitRetryInterval();
    std::shared_lock again(addressLock);
    return addressCount > 0 ? addresses[currentIndex] : nullptr;
}

void WfsHttpClient::confirmLeaderAddress(const StringPtr& address) {
    if (!address) return;
    {
        std::shared_lock lock(addressLock);
        if (addressCount > 0 && *addresses[currentIndex] == *address) {
            VLOG(99) << "Address list already points to the leader.";
            return;
        }
    }
    std::unique_lock lock(addressLock);
    auto it = addressIndex.find(*address);
    if (it != addressIndex.end()) {
        LOG(INFO) << "Reset to the leader address.";
        leaderIndex = it->second;
        currentIndex = leaderIndex;
    }
    // Hints are only followed to configured addresses, so an unknown one never joins the list.
}

WfsHttpClient::StringPtr WfsHttpClient::getLeaderHintFromString(const char* text, long length) {
    if (text == nullptr || length <= 0) return nullptr;
    std::string decoded(static_cast<size_t>(length) + 1, '\0');
    std::string input(text, static_cast<size_t>(length));
    if (WfsUtil::decode(input.c_str(), decoded.data()) != 0) return nullptr;
    std::string plain(decoded.c_str());
    const std::string open = "<leaderEndpoint>";
    const std::string close = "</leaderEndpoint>";
    auto begin = plain.find(open);
    if (begin == std::string::npos) return nullptr;
    begin += open.size();
    auto end = plain.find(close, begin);
    if (end == std::string::npos || end == begin) return nullptr;
    return std::make_shared<std::string>(plain.substr(begin, end - begin));
}

bool WfsHttpClient::checkLeaderHintValid(const StringPtr& hint, AddressSet& excluded) {
    if (!hint || hint->empty() || excluded.count(*hint) != 0) return false;
    auto colon = hint->rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = hint->substr(0, colon);
    unsigned port = 0;
    auto portText = std::string_view(*hint).substr(colon + 1);
    auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || ptr != portText.data() + portText.size() || port > 65535) return false;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    if (address.s_addr == 0 && port == 0) return false;
    // A peer named by the peer itself is followed only when it is one of ours.
    std::shared_lock lock(addressLock);
    return addressIndex.count(*hint) != 0;
}

WfsHttpClient::StringPtr WfsHttpClient::parseLeaderHint(const std::shared_ptr<WfsHttpResponse>& response,
                                                        AddressSet& excluded) {
    if (!response) return nullptr;
    auto status = response->getStatus();
    if (!status) return nullptr;
    for (const std::string& text : {status->toString(), status->message ? *status->message : std::string()}) {
        if (text.empty()) continue;
        VLOG(3) << "Standby with message: " << text;
        auto hint = getLeaderHintFromString(text.c_str(), static_cast<long>(text.size()));
        if (checkLeaderHintValid(hint, excluded)) {
            VLOG(3) << "Get leader address hint from response: " << *hint;
            return hint;
        }
        if (VLOG_IS_ON(3)) {
            std::string list;
            for (const auto& item : excluded) list += item + ",";
            LOG(INFO) << "Invalid leader address hint: " << wcomOrNull(hint) << ", excluded address: " << list;
        }
    }
    return nullptr;
}

bool WfsHttpClient::isStandbyError(const std::shared_ptr<WfsHttpResponse>& response) {
    if (!response) return false;
    auto status = response->getWfsStatus();
    return status && status->code == kHaStandbyCode;
}

bool WfsHttpClient::isHostDownError(const std::shared_ptr<WfsHttpResponse>& response) {
    if (!response) return false;
    auto status = response->getWfsStatus();
    return status && haIsHostDown(status->code);
}

std::string WfsHttpClient::waitedService(const std::shared_ptr<WdoHttpRequest>& request) {
    auto wfsRequest = std::dynamic_pointer_cast<WfsHttpRequest>(request);
    const auto endpoint = wfsRequest ? wfsRequest->getEndpoint() : nullptr;
    return "namespace service " + WcomSecretMask::maskUrl(endpoint ? *endpoint : std::string(kWcomNullText));
}

void WfsHttpClient::doSendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) {
    auto wfsRequest = std::dynamic_pointer_cast<WfsHttpRequest>(request);
    auto wfsResponse = std::dynamic_pointer_cast<WfsHttpResponse>(response);
    if (!haEnabled) {
        coro_io::sync_call(doAsyncSendRequest(request, response));
        return;
    }
    StringPtr address;
    int count = 0;
    getCurrentAddressInfo(address, count);
    VLOG(99) << "Current address " << wcomOrNull(address) << " and list size " << count;
    if (!address || address->empty() || !wfsRequest || !wfsResponse) {
        coro_io::sync_call(doAsyncSendRequest(request, response));
        return;
    }
    wfsRequest->setSecondLevelDomain(true);
    const int tries = 3 * count;
    bool allStandby = true;
    bool usedHint = false;
    AddressSet excluded;
    for (int i = 0; i < tries; ++i) {
        wfsResponse->setWfsStatus(WfsStatus::OK());
        wfsRequest->setEndpoint(address);
        int rawCode = 0;
        coro_io::sync_call(attempt(request, response, &rawCode));
        VLOG(99) << "Got response status " << wfsResponse->getStatus()->toString();
        // An unreachable address is judged by the transport's own outcome, before it is
        // mapped to an IO error for the caller.
        const bool standby = rawCode == kHaStandbyCode;
        const bool hostDown = haIsHostDown(rawCode);
        if (!standby && !hostDown) {
            if (usedHint) confirmLeaderAddress(address);
            return;
        }
        excluded.insert(*address);
        usedHint = false;
        // Nothing is sent after the last attempt, so nothing is waited for either.
        const bool last = i + 1 >= tries;
        if (standby) {
            auto hint = parseLeaderHint(wfsResponse, excluded);
            if (hint && !hint->empty()) {
                address = hint;
                usedHint = true;
                wfsRequest->setUrl(nullptr);
                continue;
            }
        } else {
            if (!last) {
                announceRetry(request, wfsResponse->getStatus());
                waitRetryInterval();
            }
            allStandby = false;
        }
        address = nextAddress(excluded, !last);
        if (!address) break;
        wfsRequest->setUrl(nullptr);
    }
    const char* message = allStandby ? "All nodes are standby." : "All nodes are invalid or standby.";
    LOG(WARNING) << message;
    wfsResponse->setWfsStatus(std::make_shared<WfsStatus>(allStandby ? WfsCode::Standby : WfsCode::IOError, message));
}

fluxcoro::coro::Lazy<void> WfsHttpClient::doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                             std::shared_ptr<WdoHttpResponse> response) {
    int rawCode = 0;
    co_await attempt(std::move(request), std::move(response), &rawCode);
}

fluxcoro::coro::Lazy<void> WfsHttpClient::attempt(std::shared_ptr<WdoHttpRequest> request,
                                                  std::shared_ptr<WdoHttpResponse> response, int* rawCode) {
    auto wfsRequest = std::dynamic_pointer_cast<WfsHttpRequest>(request);
    auto wfsResponse = std::dynamic_pointer_cast<WfsHttpResponse>(response);
    if (!wfsRequest || !wfsResponse) {
        response->setStatus(WdoCode::InvalidParameter, std::make_shared<std::string>("not a namespace request"));
        co_return;
    }
    if (!credentialProvider) {
        // A client whose init failed is used anyway: refuse, as an unsigned request is never sent.
        wfsResponse->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::Corruption, kNoClientMessage, ""));
        co_return;
    }
    auto endpoint = wfsRequest->getEndpoint();
    if (!endpoint || endpoint->empty()) {
        LOG(ERROR) << "Failed to get object endpoint, please check your configuration.";
        wfsResponse->setStatus(
            WdoCode::CredentialsUnavailable,
            std::make_shared<std::string>("Failed to get object endpoint, please check your configuration."));
        co_return;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto credentials =
        co_await credentialProvider->asyncGetCredentials(ctx, std::make_shared<WdoAuthCredentialsOptions>());
    if (!ctx->isOk() || !credentials) {
        auto status = ctx->getStatus();
        std::string message = wcomOrNull(status ? status->message : nullptr);
        LOG(WARNING) << "Failed to get credentials: " << message;
        wfsResponse->setStatus(status && status->code != 0 ? status->code : WdoCode::CredentialsUnavailable,
                               std::make_shared<std::string>(message));
        co_return;
    }
    wfsRequest->setAuthCredentials(credentials);
    wfsRequest->internalPrepareRequest();
    if (!wfsRequest->getPrepareStatus()->ok()) {
        // Unsigned requests never leave the client.
        wfsResponse->setWfsStatus(wfsRequest->getPrepareStatus());
        co_return;
    }
    co_await WdoHttpClient::doAsyncSendRequest(request, response);

    auto status = wfsResponse->getStatus();
    if (!status) {
        LOG(ERROR) << "Shouldn't be here";
        co_return;
    }
    *rawCode = status->code;
    // An exchange that got no answer of the service's (refused, not trusted, timed out, a
    // protocol error) fails with one code whichever transport carried it.
    if (haIsHostDown(status->code) || WdoHttpErrorMapping::isUnanswered(status->code, wcomOrNull(status->message))) {
        wfsResponse->setWfsStatus(std::make_shared<WfsStatus>(WfsCode::IOError, status->toString()));
    } else if (status->code == 0) {
        auto body = wfsResponse->getBody();
        if (body && !body->empty()) {
            auto parsed = wfsResponse->parseErrorXml(body);
            if (!parsed->ok()) wfsResponse->setWfsStatus(parsed);
        }
    } else {
        wfsResponse->setWfsStatus(std::make_shared<WfsStatus>(status->code, status->toString()));
    }
}

bool WfsHttpClient::shouldRetry(std::shared_ptr<WdoStatus> status) {
    // With several addresses a standby or unreachable address is left at once for the next.
    if (haEnabled && status && (status->code == kHaStandbyCode || haIsHostDown(status->code))) return false;
    const std::string text = status ? status->toString() : std::string();
    if (!credentialProvider || credentialProvider->isSts()) return !haContainsAny(text, kHaIgnoredWithRoles);
    return !haContainsAny(text, kHaIgnoredWithKeys);
}

bool WfsHttpClient::refreshMayCure(const std::shared_ptr<WdoStatus>&) {
    return !credentialProvider || credentialProvider->isSts();
}

fluxcoro::coro::Lazy<void> WfsHttpClient::asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                              std::shared_ptr<WdoStatus> status) {
    const std::string text = status ? status->toString() : std::string();
    auto wfsRequest = std::dynamic_pointer_cast<WfsHttpRequest>(request);
    auto options = std::make_shared<WdoAuthCredentialsOptions>();
    // A refusal of the keys the request was signed with (any 403, or the service naming the
    // keys) is cured only by keys fetched afresh; after any other failure the held keys serve.
    options->forceUpdate =
        haContainsAny(text, kHaForceUpdateKeys) ||
        (status && WdoHttpErrorMapping::httpStatusOf(status->code, wcomOrNull(status->message)) == 403);
    if (options->forceUpdate && wfsRequest) options->refusedCredentials = wfsRequest->getAuthCredentials();
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto credentials = co_await credentialProvider->asyncGetCredentials(ctx, options);
    if (ctx->isOk() && credentials && wfsRequest) {
        wfsRequest->setAuthCredentials(credentials);
        wfsRequest->internalPrepareRequest();
    } else if (status && ctx->getStatus()) {
        status->code = ctx->getStatus()->code;
        status->message = ctx->getStatus()->message;
    }
}
