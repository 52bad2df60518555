#pragma once

#include <memory>

#include "coroutine/fluxcoro/Lazy.h"

class WdoHttpRequest;
class WdoHttpResponse;

// What every transport provides to the HTTP client facade: one exchange, blocking or as a
// lazy task. A transport calls reset() on the response before it writes anything into it
// and reports the outcome in the response's status (0 = success).
class WdoHttpAbstractClient {
public:
    virtual ~WdoHttpAbstractClient() = default;

    // Drops or renews the transport's connection state after a failed attempt.
    virtual void reset() = 0;
    virtual void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) = 0;
    virtual fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                        std::shared_ptr<WdoHttpResponse> response) = 0;
};
