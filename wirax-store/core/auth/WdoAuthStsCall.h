#pragma once

#include <memory>
#include <string>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/auth/WdoAuthStsHttpOptions.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

// Base of the security-token service calls: the client options (default ones when none
// are given) and the HTTP client service that hands out the shared client.
class WdoAuthStsCall {
public:
    explicit WdoAuthStsCall(std::shared_ptr<WdoAuthStsHttpOptions> options);
    virtual ~WdoAuthStsCall() = default;

    // An empty or absent endpoint becomes the options' endpoint.
    void checkRequestEndpoint(std::shared_ptr<std::string>& endpoint);

protected:
    // One run of an action: get the client, prepare, send, hand the status to ctx and, on
    // success, parse the answer. The texts name the action in the log lines.
    template <typename Request, typename Response>
    fluxcoro::coro::Lazy<void> runAction(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<Request> request,
                                         std::shared_ptr<Response> response, const char* action) {
        VLOG(3) << "Start " << action;
        auto client = clientService->getHttpClient(ctx, stsOptions);
        if (!client) {
            LOG(ERROR) << "getHttpClient failed";
            ctx->setError(WdoCode::CloudClientError, "failed to get http client");
            co_return;
        }
        CommonTimer timer;
        request->prepareRequest();
        co_await client->asyncSendRequest(request, response);
        ctx->setStatus(response->getStatus());
        auto status = response->getStatus();
        if (status->code != 0) {
            auto id = response->getRequestId();
            VLOG(3) << "[ RequestId : " << wcomOrNull(id) << " ] "
                    << "Failed to " << action << ", errorCode: " << status->code
                    << ", errorMessage: " << wcomOrNull(status->message);
            co_return;
        }
        auto body = response->getBody();
        std::string text = body ? *body : std::string();
        response->parseXml(text);
        auto id = response->getRequestId();
        VLOG(3) << "[ RequestId : " << wcomOrNull(id) << " ] "
                << "Successfully " << action << " "
                << " dur " << timer.elapsed2();
    }

    std::shared_ptr<WdoAuthStsHttpOptions> stsOptions;
    std::shared_ptr<WdoHttpClientService> clientService;
};
