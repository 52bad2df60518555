#pragma once

// A transport that throws instead of sending, as one does whose memory for an answer was
// refused or whose thread would not start, and a client of any kind that sends over it.

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "coroutine/fluxcoro/Lazy.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"

// Every send throws what `thrower` throws; the sends are counted, so that a test sees
// whether a thrown send was sent again.
class ThrowingHttpTransport : public WdoHttpAbstractClient {
public:
    explicit ThrowingHttpTransport(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
    void reset() override {}
    void sendRequest(std::shared_ptr<WdoHttpRequest>, std::shared_ptr<WdoHttpResponse>) override {
        ++sends;
        thrower_();
    }
    // Thrown inside the task, where a transport's own awaited work throws.
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override {
        sendRequest(std::move(request), std::move(response));
        co_return;
    }

    std::atomic<int> sends{0};

private:
    std::function<void()> thrower_;
};

// A blocking transport of kind Transport (curl, brpc) whose blocking send throws what
// `thrower` throws; its awaited send stays the transport's own, so that what the transport
// makes of the throw is what a test sees.
template <class Transport>
class ThrowingBlockingTransport : public Transport {
public:
    ThrowingBlockingTransport(std::shared_ptr<WdoHttpClientOptions> options, std::function<void()> thrower)
        : Transport(std::move(options)), thrower_(std::move(thrower)) {}
    void sendRequest(std::shared_ptr<WdoHttpRequest>, std::shared_ptr<WdoHttpResponse>) override {
        ++sends;
        thrower_();
    }

    std::atomic<int> sends{0};

private:
    std::function<void()> thrower_;
};

// What the transport throws, and the failed status's text the send ends with.
struct TransportThrow {
    const char* name;
    std::function<void()> thrower;
    const char* message;
};

inline const TransportThrow kTransportThrows[] = {
    {"memory refused", [] { throw std::bad_alloc(); }, "the send failed with an exception: std::bad_alloc"},
    {"not a standard exception", [] { throw 7; }, "the send failed with an exception"},
};

// A client of kind Client (its own steps around the exchange kept) whose every transport is
// the throwing one.
template <class Client>
class OverThrowingTransport : public Client {
public:
    explicit OverThrowingTransport(std::shared_ptr<WdoHttpAbstractClient> transport)
        : transport_(std::move(transport)) {}
    void init(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoHttpClientOptions> options) override {
        Client::init(std::move(ctx), std::move(options));
        for (const auto kind : {WDO_HTTP_LIB_BRPC, WDO_HTTP_LIB_CURL, WDO_HTTP_LIB_CORO}) {
            this->setClient(kind, transport_);
        }
    }

private:
    std::shared_ptr<WdoHttpAbstractClient> transport_;
};
