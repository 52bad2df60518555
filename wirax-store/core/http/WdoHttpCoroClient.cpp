#include "wirax-store/core/http/WdoHttpCoroClient.h"

#include <version>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <expected>

#include "coroutine/coro_http/coro_http_client.h"
#if defined(__cpp_lib_expected)
// The client pools need std::expected, which clang 14 over libstdc++ 12 lacks; the fuzz
// build (clang) compiles this transport without its sending path.
#define WDO_HTTP_CORO_POOLS 1
#include "coroutine/coro_io/client_pools.h"
#endif
#include "coroutine/coro_io/sync_call.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpErrorMapping.h"
#include "wirax-store/core/http/WdoHttpRequest.h"
#include "wirax-store/core/http/WdoHttpResponse.h"
#include "wirax-store/core/http/WdoHttpTransportUtil.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif

#ifdef WDO_HTTP_CORO_POOLS
using WdoCoroBalancer = coro_io::load_balancer<marlode::coro_http_client, coro_io::io_context_pool>;

struct WdoHttpCoroClient::load_balancer_config : WdoCoroBalancer::load_balancer_config {};
#else
struct WdoHttpCoroClient::load_balancer_config {};
#endif

namespace {

// How an exchange on a borrowed client ended: done (the response is filled), lost on a
// stale connection (may go again), or closed by the server where a re-send could run the
// request twice.
enum class WdoCoroStep { DONE, STALE_CONNECTION, PEER_CLOSED };

// The server closed or reset the connection. asio reports resets and broken pipes in its
// own system category, other layers in the standard ones: the value decides.
[[maybe_unused]] bool wdoCoroPeerClosed(const std::error_code& ec) {
    if (ec == asio::error::misc_errors::eof || ec == asio::ssl::error::stream_truncated) {
        return true;
    }
    const auto& category = ec.category();
    const bool systemLike = category == std::system_category() || category == std::generic_category() ||
                            category == asio::error::get_system_category();
    return systemLike && (ec.value() == EPIPE || ec.value() == ECONNRESET);
}

}  // namespace

WdoHttpCoroClient::WdoHttpCoroClient(std::shared_ptr<WdoHttpClientOptions> opts,
                                     [[maybe_unused]] std::optional<uint32_t> connectRetries)
    : lbConfig(std::make_unique<load_balancer_config>()), options(std::move(opts)) {
#ifdef WDO_HTTP_CORO_POOLS
    auto& pool = lbConfig->pool_config;
    pool.max_connection = static_cast<uint32_t>(std::max(options->getMaxConnsPerHost(), 0));
    pool.connect_retry_count = connectRetries.value_or(static_cast<uint32_t>(std::max(options->getRetryCount(), 0)));
    pool.reconnect_wait_time = std::chrono::milliseconds(options->getRetryInterval());
    pool.idle_timeout = std::chrono::milliseconds(options->getIdleTimeout());
    pool.client_config.connect_timeout_duration = std::chrono::milliseconds(options->getConnectionTimeout());
    pool.client_config.request_timeout_duration = std::chrono::milliseconds(options->getTimeout());
    pool.client_config.use_tls = options->getEnableHttps();
    pool.client_config.tcp_no_delay = true;
    lbConfig->algorithm = coro_io::load_balance_algorithm::random;
#endif
    if (auto source = options->getProxySource(); source && !source->empty()) {
        proxySource = source;
    }
    if (auto services = options->getProxyServices(); services && !services->empty()) {
        proxyServices = services;
    }
}

WdoHttpCoroClient::~WdoHttpCoroClient() = default;

std::string WdoHttpCoroClient::getUserAgent(std::string_view module, std::string_view features,
                                            std::string_view extended) {
    // Every request of a store names the same parts: the agent made from them last on this
    // thread is kept rather than split and joined again.
    thread_local struct {
        bool made = false;
        std::string module, features, extended, agent;
    } last;
    if (last.made && last.module == module && last.features == features && last.extended == extended) {
        return last.agent;
    }
    last.module.assign(module);
    last.features.assign(features);
    last.extended.assign(extended);
    last.agent = WdoHttpTransportUtil::userAgent("coro_http", &last.module, &last.features, &last.extended, false);
    last.made = true;
    return last.agent;
}

marlode::http_method http_method_convert(WdoHttpMethod method) {
    switch (method) {
        case GET:
            return marlode::http_method::GET;
        case HEAD:
            return marlode::http_method::HEAD;
        case PUT:
            return marlode::http_method::PUT;
        case POST:
            return marlode::http_method::POST;
        case DELETE:
            return marlode::http_method::DELETE;
    }
    return marlode::http_method::NIL;
}

std::vector<std::string_view> split(std::string_view text, char delimiter) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto at = text.find(delimiter);
        if (at != 0) {
            out.push_back(text.substr(0, at));
        }
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return out;
}

std::pair<int, std::string> get_wirax_http_error(marlode::resp_data& resp, marlode::coro_http_client& client,
                                                 uint64_t expected_size) {
    // A head the shared reading refused fails as on every transport: an answer that cannot
    // be read, on a connection that is not kept.
    if (const auto fault = marlode::head_fault_of(resp.net_error); fault != marlode::head_fault::none) {
        client.close();
        return {WdoCode::HttpFailure,
                marlode::unreadable_answer_text(fault) + " ERROR_CODE : " + std::to_string(WdoCode::HttpFailure)};
    }
    // The client's own request time-out counts as a time-out, not as a host that is down.
    const bool timedOut = resp.net_error == marlode::make_error_code(marlode::http_errc::request_timeout);
    bool closeConnection = false;
    // The error's text is made only for an error: an answered request needs none.
    const std::string netErrorMessage = resp.net_error ? resp.net_error.message() : std::string();
    auto result = WdoHttpErrorMapping::map(resp.net_error.value(), timedOut, netErrorMessage, resp.status, resp.body,
                                           expected_size, closeConnection);
    if (closeConnection) {
        client.close();
    }
    return result;
}

namespace {

// Fills a new attempt description from the request (prepare_cntl without the allocation:
// the transport keeps each attempt's description in its own frame).
void wdoFillCntl(WdoHttpCoroClient::coro_http_cntl& cntl, WdoHttpRequest& request) {
    const auto& headers = request.getHeaders();
    // Every header, the agent and Host, without growing on the way.
    cntl.headers.reserve(headers.size() + 2);
    WdoHttpTransportUtil::UserAgentParts userAgentParts;
    const bool logHeaders = VLOG_IS_ON(99);
    for (const auto& [name, value] : headers) {
        if (logHeaders) {
            VLOG(99) << "Request header [ " << name << " ] [ "
                     << WcomSecretMask::maskHeaderValue(name, wcomOrNull(value)) << " ]";
        }
        if (userAgentParts.take(name, value)) {
            continue;
        }
        // Copied straight into the map's entry.
        if (value) {
            cntl.headers.emplace(name, *value);
        } else {
            cntl.headers.emplace(name, std::string());
        }
    }
    // The parts are read where they are: the agent made from them is kept per thread.
    auto textOf = [](const std::shared_ptr<std::string>& part) {
        return part ? std::string_view(*part) : std::string_view();
    };
    cntl.headers.emplace("user-agent",
                         WdoHttpCoroClient::getUserAgent(textOf(userAgentParts.module), textOf(userAgentParts.features),
                                                         textOf(userAgentParts.extended)));
    cntl.headers.emplace("Host", *request.getHost());
    cntl.url = *request.getUrl();
    cntl.method = http_method_convert(request.getMethod());
    VLOG(99) << "Send request to " << WcomSecretMask::maskUrlSecrets(cntl.url) << " method "
             << WdoHttpTransportUtil::methodName(request.getMethod());
    // Only the request's own headers go out (no Accept of the transport's): they are what
    // it was signed with.
    if (!request.isBodyWithLocalFile()) {
        cntl.body = request.getBodyView();
    }
}

}  // namespace

std::unique_ptr<WdoHttpCoroClient::coro_http_cntl> prepare_cntl(WdoHttpCoroClient::load_balancer_config*,
                                                                std::shared_ptr<WdoHttpRequest> request) {
    auto cntl = std::make_unique<WdoHttpCoroClient::coro_http_cntl>();
    wdoFillCntl(*cntl, *request);
    return cntl;
}

void WdoHttpCoroClient::sendRequest(std::shared_ptr<WdoHttpRequest> request,
                                    std::shared_ptr<WdoHttpResponse> response) {
    coro_io::sync_call(asyncSendRequest(std::move(request), std::move(response)));
}

#ifndef WDO_HTTP_CORO_POOLS
fluxcoro::coro::Lazy<void> WdoHttpCoroClient::asyncSendRequest(std::shared_ptr<WdoHttpRequest>,
                                                               std::shared_ptr<WdoHttpResponse> response) {
    response->reset();
    response->setStatus(WdoCode::InvalidParameter,
                        std::make_shared<std::string>("coroutine transport not built with this compiler"));
    co_return;
}
#else
fluxcoro::coro::Lazy<void> WdoHttpCoroClient::asyncSendRequest(std::shared_ptr<WdoHttpRequest> request,
                                                               std::shared_ptr<WdoHttpResponse> response) {
    response->reset();
    // The request outlives this call and keeps its URL: it is read in place.
    const auto urlText = request->getUrl();
    const std::string& url = *urlText;
    const WcomMaskedUrl loggedUrl(url);
    try {
        for (const auto& [name, value] : request->getHeaders()) {
            if (!WdoHttpTransportUtil::isSafeHeader(name, value ? std::string_view(*value) : std::string_view())) {
                response->setStatus(WdoCode::InvalidParameter,
                                    std::make_shared<std::string>("invalid HTTP header field: " + name));
                co_return;
            }
        }
        if (WdoHttpTransportUtil::hasTwoFramings(*request)) {
            response->setStatus(WdoCode::InvalidParameter,
                                std::make_shared<std::string>("a chunked request body cannot carry Content-Length"));
            co_return;
        }
        const std::span<char> target = request->getRespBodyView();
        // Derived from the URL when the request names none: held for the call.
        const auto rootUrlText = request->getRootUrl();
        const std::string& rootUrl = *rootUrlText;
        std::string_view hosts = rootUrl;
        if (proxySource) {
            const std::string name = WdoHttpTransportUtil::proxyName(rootUrl, *request->getHost());
            if (WdoHttpTransportUtil::proxyMatches(name, *proxySource)) {
                if (!proxyServices) {
                    response->setStatus(
                        WdoCode::InvalidParameter,
                        std::make_shared<std::string>("proxy source configured, but no matching proxy services"));
                    co_return;
                }
                hosts = *proxyServices;
            }
        }
        const int64_t timeout = request->getTimeoutMs() > 0 ? request->getTimeoutMs() : options->getTimeout();
        // One host (the usual case) is that host's pool; several are spread over at random.
        std::shared_ptr<WdoCoroBalancer::pool_t> onlyPool;
        WdoCoroBalancer balancer;
        if (hosts.find(',') == std::string_view::npos) {
            onlyPool =
                coro_io::g_clients_pool<marlode::coro_http_client>().get_client_pool(hosts, lbConfig->pool_config);
        } else {
            std::vector<std::string_view> hostNames;
            for (size_t start = 0;;) {
                const auto comma = hosts.find(',', start);
                hostNames.emplace_back(
                    hosts.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
            balancer.init(hostNames, *lbConfig, {}, coro_io::g_clients_pool<marlode::coro_http_client>());
        }

        for (int attempt = 0;; ++attempt) {
            // Each attempt's own description (its headers are moved into the send).
            WdoHttpCoroClient::coro_http_cntl cntl;
            wdoFillCntl(cntl, *request);
            VLOG(99) << "Timeout: " << timeout << "ms"
                     << ", IsChunkedUpload: " << (request->isChunkedUpload() ? 1 : 0)
                     << ", Root Url: " << WcomSecretMask::maskUrlSecrets(rootUrl)
                     << ", Request body: " << cntl.body.size();

            auto step = [&](marlode::coro_http_client& client, std::string_view,
                            bool reused) -> fluxcoro::coro::Lazy<WdoCoroStep> {
                marlode::resp_data data;
                if (request->isChunkedUpload()) {
                    VLOG(99) << "chunked upload file name:" << *request->getBodyWithLocalFile();
                    // A stalled peer must not hold a chunked upload for ever either. Like the
                    // other bodies it carries only the request's own headers: a Content-Type
                    // added here would not be the one the request was signed with.
                    client.set_request_timeout(std::chrono::milliseconds(timeout));
                    data = co_await client.async_upload_chunked(
                        cntl.url, marlode::http_method::PUT, *request->getBodyWithLocalFile(),
                        marlode::req_content_type::none, std::move(cntl.headers));
                } else {
                    client.set_request_timeout(std::chrono::milliseconds(timeout));
                    if (request->isBodyWithLocalFile()) {
                        VLOG(99) << "upload file name:" << *request->getBodyWithLocalFile();
                        data =
                            co_await client.async_upload(cntl.url, cntl.method, *request->getBodyWithLocalFile(),
                                                         static_cast<unsigned long>(request->getOffsetWithLocalFile()),
                                                         static_cast<long>(request->getBodySizeWithLocalFile()),
                                                         marlode::req_content_type::none, std::move(cntl.headers));
                    } else {
                        marlode::req_context<std::string_view> ctx(marlode::req_content_type::none, "", cntl.body);
                        // The attempt's headers are its own, and sent once.
                        data = co_await client.async_request(cntl.url, cntl.method, std::move(ctx),
                                                             std::move(cntl.headers), target);
                    }
                }
                VLOG(99) << "Responding from " << loggedUrl << " "
                         << WdoHttpTransportUtil::methodName(request->getMethod()) << ": net_err "
                         << data.net_error.category().name() << ":" << data.net_error.value();
                if (wdoCoroPeerClosed(data.net_error)) {
                    // Only a connection that waited idle in the pool and gave no byte of
                    // an answer can have lost the request before the server acted on it.
                    co_return reused&& client.response_bytes() == 0 ? WdoCoroStep::STALE_CONNECTION
                                                                    : WdoCoroStep::PEER_CLOSED;
                }
                auto [code, message] = get_wirax_http_error(data, client, target.size());
                if (code != 0) {
                    VLOG(99) << "Failed to send request to " << loggedUrl << ", Error: " << message;
                    response->setStatus(code, std::make_shared<std::string>(std::move(message)));
                } else {
                    VLOG(99) << "Successful send request to " << loggedUrl;
                }
                const size_t n = data.body.size();
                const bool inCallerBuffer = !target.empty() && data.body.data() == target.data();
                if (!inCallerBuffer) {
                    response->setBody(std::make_shared<std::string>(data.body));
                    VLOG(99) << "Response body use new buf, size: " << n;
                } else if (n == target.size()) {
                    if (auto respBody = request->getRespBody()) {
                        response->setBody(respBody);
                        VLOG(99) << "Response body use request body, size: " << n;
                    } else {
                        response->setBodyView(target);
                        VLOG(99) << "Response body use request body view, size: " << n;
                    }
                } else {
                    response->setBody(std::make_shared<std::string>(data.body));
                    VLOG(99) << "Response body use new buf, size: " << n;
                }
                VLOG(99) << "Response body " << response->getBodyView().size();
                if (VLOG_IS_ON(99)) {
                    for (const auto& header : data.headers) {
                        VLOG(99) << "Response header [ " << header.name << " ] [ "
                                 << WcomSecretMask::maskAnswer(
                                        WcomSecretMask::maskHeaderValue(header.name, header.value))
                                 << " ]";
                    }
                }
                response->setHeaders(data.headers);
                co_return WdoCoroStep::DONE;
            };

            std::shared_ptr<WdoCoroBalancer::pool_t> pool;
            const auto& pools = balancer.pools();
            if (onlyPool) {
                pool = onlyPool;
            } else if (pools.size() == 1) {
                pool = pools.front();
            } else {
                size_t failures = 0;
                do {
                    pool = co_await balancer.select();
                } while (!pool->is_alive() && ++failures <= 2 * pools.size());
            }
            auto result = co_await pool->send_request(step, lbConfig->pool_config.client_config);
            if (!result) {
                VLOG(2) << "load_balancer connected failed " << loggedUrl;
                std::string message = "Failed to connect Http service: " + loggedUrl;
                const std::error_code why = pool->last_connect_failure();
                if (why && why.category() == asio::error::get_ssl_category()) {
                    message += WdoHttpClient::tlsFailureText(why.message(),
                                                             marlode::coro_http_client::is_certificate_error(why),
                                                             WdoHttpClient::defaultTrustText());
                } else if (why && (why.category() == asio::error::get_netdb_category() ||
                                   why.category() == asio::error::get_addrinfo_category())) {
                    message += WdoHttpErrorMapping::unresolvedText(why.message());
                }
                response->setStatus(WdoCode::HttpConnectFailure, std::make_shared<std::string>(message));
                co_return;
            }
            if (*result == WdoCoroStep::DONE) {
                co_return;
            }
            VLOG(99) << "EOF error, retry connect: " << loggedUrl << " now retry count: " << attempt
                     << " retry limit: " << lbConfig->pool_config.connect_retry_count;
            if (*result == WdoCoroStep::PEER_CLOSED || attempt + 1 > 4) {
                VLOG(2) << "request failed by server close connection actively";
                // The request was sent and the service closed the connection without an
                // answer: it did not answer, as the other transports say (not "could not be
                // reached"). Status texts reach the user: the URL goes in masked, as in the logs.
                response->setStatus(
                    WdoCode::HttpFailure,
                    std::make_shared<std::string>("Connection closed with no answer to the request: " + loggedUrl));
                co_return;
            }
            // The request went out on the stale connection; a server that read it before
            // closing may have acted on it.
            request->noteAnswerLost();
        }
    } catch (const std::exception& e) {
        VLOG(0) << "coro http unexpected Exception: " << e.what() << ", request failed";
        response->setStatus(WdoCode::HttpFailure, std::make_shared<std::string>(e.what()));
    }
}
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
