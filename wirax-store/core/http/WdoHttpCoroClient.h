#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wirax-store/core/http/WdoHttpAbstractClient.h"
#include "wirax-store/core/http/WdoHttpClientOptions.h"
#include "wirax-store/core/http/WdoHttpRequest.h"

namespace marlode {
enum class http_method : int32_t;
struct resp_data;
class coro_http_client;
}  // namespace marlode

// The default transport (kind 2): each request borrows a connected coroutine HTTP client
// from the process-wide pool of its host (a comma-separated root URL or proxy list spreads
// requests at random over several hosts), adds the user agent and "Host", and maps the
// outcome with WdoHttpErrorMapping. A request is sent again only when it went out on a
// reused connection that the server had closed (at most five sends in all); retries for
// anything else are the facade's. Holds no per-request state; any number of concurrent
// requests. The socket library stays in the source file.
class WdoHttpCoroClient : public WdoHttpAbstractClient {
public:
    struct load_balancer_config;  // the pool and balancer settings, defined with the pools

    // One send attempt, rebuilt for every attempt.
    struct coro_http_cntl {
        std::unordered_map<std::string, std::string> headers;
        std::string_view body;
        std::string_view url;
        marlode::http_method method{};
    };

    // connectRetries, when given, is how often a connection that could not be made is tried
    // again before the request fails (the options' retry count otherwise). A client that
    // fails over to another address by itself asks for none.
    explicit WdoHttpCoroClient(std::shared_ptr<WdoHttpClientOptions> options,
                               std::optional<uint32_t> connectRetries = std::nullopt);
    ~WdoHttpCoroClient() override;

    void reset() override {}
    // Blocks in syncAwait until asyncSendRequest ends.
    void sendRequest(std::shared_ptr<WdoHttpRequest> request, std::shared_ptr<WdoHttpResponse> response) override;
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                std::shared_ptr<WdoHttpResponse> response) override;

    static std::string getUserAgent(std::string_view module, std::string_view features, std::string_view extended);

private:
    std::unique_ptr<load_balancer_config> lbConfig;
    std::shared_ptr<WdoHttpClientOptions> options;
    std::shared_ptr<std::string> proxySource;
    std::shared_ptr<std::string> proxyServices;
};

// The attempt description of a request; the first argument is not used.
std::unique_ptr<WdoHttpCoroClient::coro_http_cntl> prepare_cntl(WdoHttpCoroClient::load_balancer_config* config,
                                                                std::shared_ptr<WdoHttpRequest> request);
marlode::http_method http_method_convert(WdoHttpMethod method);
// Pieces between the delimiters, empty pieces skipped.
std::vector<std::string_view> split(std::string_view text, char delimiter);
// The store status of one exchange (WdoHttpErrorMapping); closes the client's connection
// when it must not be reused.
std::pair<int, std::string> get_wirax_http_error(marlode::resp_data& resp, marlode::coro_http_client& client,
                                                 uint64_t expected_size);
