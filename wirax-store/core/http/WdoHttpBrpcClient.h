#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

// The transport of kind 0: one synchronous HTTP/1.1 call over a pooled channel per target
// (WdoHttpBrpcChannelPool). A comma-separated root URL spreads calls over its hosts. It
// never re-sends on its own except on a stale keep-alive connection; retries are the
// facade's. Plain HTTP with memory bodies only: the facade moves HTTPS and file bodies to
// curl. Any number of threads may send at once.
class WdoHttpBrpcClient : public WdoHttpAbstractClient {
public:
    explicit WdoHttpBrpcClient(std::shared_ptr<WdoHttpClientOptions> options);
    ~WdoHttpBrpcClient() override = default;

    void reset() override {}
    void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override;

    static std::string getUserAgent(std::shared_ptr<std::string> module, std::shared_ptr<std::string> features,
                                    std::shared_ptr<std::string> extended);
    // The store code of an HTTP error status; a status outside the table also marks the
    // channel for rebuilding.
    int httpCodeToWdoErrorCode(int status);
    // The status after "HTTP/1.1 " in an error text, or 4000.
    static int parseHttpRetCode(const std::string& text);

    bool channelMarkedForReset() const { return resetChannel_.load(); }

private:
    std::shared_ptr<WdoHttpClientOptions> options_;
    std::shared_ptr<std::string> proxySource_;
    std::shared_ptr<std::string> proxyServices_;
    std::atomic<bool> resetChannel_{false};
};
