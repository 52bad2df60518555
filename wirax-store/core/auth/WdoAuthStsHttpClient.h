#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/auth/WdoAuthCredentials.h"
#include "wirax-store/core/http/WdoHttpClient.h"

// The HTTP client of the security-token service: fills the signing keys into each
// request, signs it, and sends it through the facade's transport and retry loop. Every
// retry is signed afresh (new nonce and timestamp), and credential, signature and
// not-found answers are not retried. Registered under "WdoAuthStsHttpClientType".
class WdoAuthStsHttpClient : public WdoHttpClient {
public:
    ~WdoAuthStsHttpClient() override = default;

    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) override;
    void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override;
    // False when the status text contains an entry of the no-retry list.
    bool shouldRetry(std::shared_ptr<WdoStatus> status) override;
    // Signs the request again before a retry: a replayed nonce would be refused.
    fluxcoro::coro::Lazy<void> asyncRefreshRequest(std::shared_ptr<WdoHttpRequest> request,
                                                   std::shared_ptr<WdoStatus> status) override;

    static std::shared_ptr<WdoHttpClient> create(std::shared_ptr<WdoHandleCtx> ctx,
                                                 std::shared_ptr<WdoHttpClientOptions> options);
    static std::string identify(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options);
    static int64_t getCurrentTime();

private:
    std::shared_ptr<WdoAuthCredentials> credentials_;
};
