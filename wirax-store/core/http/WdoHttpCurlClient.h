#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"

class CurlHttpPool;

// The transport over libcurl's easy interface: one blocking exchange on the calling
// thread, with handles from this client's own CurlHttpPool, under this client's limits.
// Request bodies are read in place (string, view or file range) and sent with their length;
// the response body goes into the caller's buffer or string when the request names one. Time-outs come from this
// client's own options on every transfer. curl headers stay out of this header.
class WdoHttpCurlClient : public WdoHttpAbstractClient {
public:
    explicit WdoHttpCurlClient(std::shared_ptr<WdoHttpClientOptions> options);
    ~WdoHttpCurlClient() override;

    void reset() override {}
    void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    // Runs sendRequest on the thread that awaits it.
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override;

    static std::string getUserAgent(std::shared_ptr<std::string> module, std::shared_ptr<std::string> features,
                                    std::shared_ptr<std::string> extended);
    // The status code of a status line: the number after "HTTP/1.1 ", or 4000 when there is
    // no "HTTP/1.1" or no number after it.
    static int parseHttpRetCode(const std::string& line);

private:
    std::shared_ptr<WdoHttpClientOptions> options_;
    std::unique_ptr<CurlHttpPool> pool_;
};
