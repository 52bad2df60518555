#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "wirax-store/core/http/WdoHttpClient.h"

class WfsHttpResponse;
class WdoAuthCredentialsProvider;
class WdoAuthCredentialsProviderOptions;

// The client every namespace RPC is sent through. Before each attempt it takes credentials
// from its provider and re-signs the request; it maps the transport's outcome and a service
// error body onto a WfsStatus; and with several service addresses it fails over: an address
// that is down or answers "standby" is excluded for the rest of the call, the next one is
// tried, the list is reloaded after a full cycle, and a standby answer may name the leader,
// which is followed only when it is one of the configured addresses. Shared by every caller
// with the same options; any number of threads.
class WfsHttpClient : public WdoHttpClient {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using AddressSet = std::unordered_set<std::string>;

    WfsHttpClient() = default;
    ~WfsHttpClient() override = default;

    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) override;
    bool shouldRetry(std::shared_ptr<WdoStatus> status) override;
    // With temporary role credentials a 403 may mean that they ran out: the refresh before
    // the next attempt may cure it.
    bool refreshMayCure(const std::shared_ptr<WdoStatus>& status) override;
    // "namespace service <address>": the address the request was sent to.
    std::string waitedService(const std::shared_ptr<WdoHttpRequest>& request) override;
    fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                   std::shared_ptr<WdoStatus> status) override;

    virtual StringPtr parseLeaderHint(const std::shared_ptr<WfsHttpResponse>& response, AddressSet& excluded);
    virtual StringPtr getLeaderHintFromString(const char* text, long length);
    virtual bool checkLeaderHintValid(const StringPtr& hint, AddressSet& excluded);
    virtual void refreshAddressList();
    virtual bool isStandbyError(const std::shared_ptr<WfsHttpResponse>& response);
    virtual bool isHostDownError(const std::shared_ptr<WfsHttpResponse>& response);

    void getCurrentAddressInfo(StringPtr& address, int& count);
    StringPtr getNextAddress(AddressSet& excluded);
    void initAddressList(const StringPtr& text);
    void confirmLeaderAddress(const StringPtr& address);
    bool isHaEnabled() const { return haEnabled; }

    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    static std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);

protected:
    // With several addresses, the failover loop over them, each address one attempt;
    // otherwise one attempt.
    void doSendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    // One attempt, at the request's own address.
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                  std::shared_ptr<WdoHttpResponse> response) override;
    // The pause between failover rounds and after an unreachable address: the options'
    // retry interval. Never taken after the last attempt of a call.
    virtual void waitRetryInterval();

private:
    // getNextAddress, with the pause after a full cycle taken only when waitAfterReload
    // holds (the last attempt of a call moves the cursor without waiting).
    StringPtr nextAddress(AddressSet& excluded, bool waitAfterReload);
    // One attempt: credentials, preparation, the facade's retry loop; the raw transport code
    // is left in rawCode so that the failover loop sees an unreachable address.
    fluxcoro::coro::Lazy<void> attempt(std::shared_ptr<WdoHttpRequest> request,
                                       std::shared_ptr<WdoHttpResponse> response, int* rawCode);
    int64_t retryIntervalMs() const;

    std::shared_ptr<WdoAuthCredentialsProviderOptions> credentialProviderOptions;
    std::shared_ptr<WdoAuthCredentialsProvider> credentialProvider;
    bool haEnabled = false;
    StringPtr addressListText;
    mutable std::shared_mutex addressLock;
    std::vector<StringPtr> addresses;
    std::unordered_map<std::string, int32_t> addressIndex;
    int32_t addressCount = 0;
    int32_t leaderIndex = 0;
    int32_t currentIndex = 0;
};
