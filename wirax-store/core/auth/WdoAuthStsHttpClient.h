#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpClient.h"

// The HTTP client of the security-token service: fills the signing keys into each
// request, signs it, and sends it through the facade's transport and retry loop. Every
// retry is signed afresh (new nonce and timestamp); credential, signature and not-found
// answers, and every answer that asking again cannot change (a redirect, a client error
// other than 408 and 429), are not retried. The first failure that is retried is said at
// once (WcomWaitNotice), naming the service's endpoint. Registered under
// "WdoAuthStsHttpClientType".
class WdoAuthStsHttpClient : public WdoHttpClient {
public:
    ~WdoAuthStsHttpClient() override = default;

    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) override;
    // False for an answer asking again cannot change, and when the status text contains an
    // entry of the no-retry list.
    bool shouldRetry(std::shared_ptr<WdoStatus> status) override;
    // "security-token service <endpoint>", its user info hidden.
    std::string waitedService(const std::shared_ptr<WdoHttpRequest>& request) override;
    // Signs the request again before a retry: a replayed nonce would be refused.
    fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                   std::shared_ptr<WdoStatus> status) override;

    static std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    static int64_t getCurrentTime();

protected:
    void doSendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    // Signs the request with the client's keys and sends it through the retry loop; a request
    // that is no security-token service request, or has no endpoint or keys, is not sent.
    fluxcoro::coro::Lazy<void> doAsyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                  std::shared_ptr<WdoHttpResponse> response) override;

private:
    std::shared_ptr<WdoAuthCredentials> credentials_;
};
