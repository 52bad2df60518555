#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "coroutine/fluxcoro/Mutex.h"
#include "wirax-store/core/auth/WdoAuthCredentialsProvider.h"
#include "wirax-store/core/auth/WdoAuthStsCredentialsProviderOptions.h"

// Short-lived credentials from a credential source (through WdoTavlonMetaClient), kept
// and fetched again only inside a request: when the caller forces it or the held record is
// unusable, with up to six attempts (one for assume-role) and pauses of 1, 4, 9, 16 and 25
// pause units between them. A refresh forced by a service's 403 of the held keys always
// reaches the source; one forced by a 403 of keys the provider no longer holds gets the held
// record, and one forced with no refusal named is answered with the held record when a
// forced refresh fetched it less than one refresh interval ago. Access
// denied (5002) and configuration errors (1001, which include a source's answer that no
// retry can change) end the attempts at once; when the attempts run out, the error says
// how many fetches were made. Fetches take turns: a request that needed one while another
// ran takes that fetch's outcome, its keys or its failure, so requests refused at once with
// the same keys ask the source once.
//
// A fetch that yields nothing usable hands out no record: the caller gets null and the
// reason in its context, never an empty record to sign with.
class WdoAuthStsCredentialsProvider : public WdoAuthCredentialsProvider,
                                      public std::enable_shared_from_this<WdoAuthStsCredentialsProvider> {
public:
    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options) override;
    std::shared_ptr<WdoAuthCredentials> getCredentials(std::shared_ptr<WdoHandleCtx> ctx,
                                                       std::shared_ptr<WdoAuthCredentialsOptions> options) override;
    fluxcoro::coro::Lazy<std::shared_ptr<WdoAuthCredentials>> asyncGetCredentials(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsOptions> options) override;
    bool isSts() override { return true; }

    void internalInit(std::shared_ptr<WdoHandleCtx> ctx, std::string providerType);
    fluxcoro::coro::Lazy<void> asyncInternalInit(std::shared_ptr<WdoHandleCtx> ctx, std::string providerType);

    static std::shared_ptr<WdoAuthCredentialsProvider> create(
        std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoAuthCredentialsProviderOptions> options);
    // "TYPE:STS", then ";" and the options' cache key when there is one.
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx,
                                std::shared_ptr<WdoAuthCredentialsProviderOptions> options);

    // The pause unit between fetch attempts (1000 ms); attempt n waits n * n units. A
    // process setting, shortened by tests.
    static void setRetryPauseUnitMillis(int64_t millis);
    static int64_t getRetryPauseUnitMillis();

private:
    std::shared_ptr<WdoAuthCredentials> readCredentials();
    // Counts a fetch that ended without a record and keeps its failure for those that waited.
    void noteFetchFailed(const std::shared_ptr<WdoHandleCtx>& ctx);

    std::shared_mutex _rwLock;
    fluxcoro::coro::Mutex _initMutex;
    std::atomic<bool> _initialized{false};
    // Held by the one request fetching after the first fetch; see asyncGetCredentials.
    fluxcoro::coro::Mutex _fetchMutex;
    // Guarded by _rwLock: fetches ended since the first, and how the last one failed (code 0
    // when it stored a record).
    uint64_t _fetchesEnded = 0;
    int _lastFetchFailureCode = 0;
    std::shared_ptr<std::string> _lastFetchFailureMessage;
    // When a forced refresh last stored (or confirmed) the held record; 0 for never.
    std::atomic<int64_t> _lastForcedFetchMillis{0};
    std::shared_ptr<WdoAuthCredentials> _credentials;
    std::shared_ptr<WdoAuthStsCredentialsProviderOptions> _providerOptions;
};
