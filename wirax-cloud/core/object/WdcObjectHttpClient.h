#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/http/WdoHttpClient.h"

class WdoAuthCredentialsProvider;

// The HTTP client of the object store: the store layer's client with the object store's
// own steps around each exchange. Before the first attempt it fetches credentials from the
// store's provider and has the request prepared and signed; after a failed attempt it
// decides from the store's error code (never from words searched in the message) whether
// another attempt can help; before each further attempt it fetches credentials again,
// forced when the store said they were stale, and re-signs. One client per identity,
// shared by every thread; written only in init.
class WdcObjectHttpClient : public WdoHttpClient {
public:
    WdcObjectHttpClient() = default;
    ~WdcObjectHttpClient() override = default;

    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) override;
    bool shouldRetry(std::shared_ptr<WdoStatus> status) override;
    // With temporary role credentials a 403 may mean that they ran out: the refresh before
    // the next attempt may cure it.
    bool refreshMayCure(const std::shared_ptr<WdoStatus>& status) override;
    // Before a resend: an attempt whose answer was not a refusal (4xx) may have been stored
    // (WdcObjectHttpRequest::noteSendMayHaveStored).
    void beforeRetryWait(const std::shared_ptr<WdoHttpRequest>& request,
                         const std::shared_ptr<WdoStatus>& status) override;
    // "object store <endpoint>": the endpoint the request was sent to.
    std::string waitedService(const std::shared_ptr<WdoHttpRequest>& request) override;
    fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                   std::shared_ptr<WdoStatus> status) override;

    // "TYPE:WdcObject" and ";" + the options' cache key; 4120 "config is null" without options.
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    // A new initialised client, or empty (with the reason in ctx).
    static std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);
    // Whole seconds since the epoch.
    static int64_t getCurrentTime();

    const std::shared_ptr<WdoAuthCredentialsProvider>& getCredentialProvider() const { return credentialProvider; }

protected:
    // Credentials, preparation and signing, then the retry loop; the answer's status names
    // the endpoint and the request id.
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                  std::shared_ptr<WdoHttpResponse> response) override;

private:
    std::shared_ptr<WdoHttpClientOptions> objectOptions;
    std::shared_ptr<WdoAuthCredentialsProvider> credentialProvider;
};
