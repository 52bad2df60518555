// Requests per second of the HTTP client facade over each transport, against the bare
// transport and a bare libcurl loop: 4 KiB bodies from a private nginx on loopback, 64
// requests in flight (64 threads, each with one blocking request at a time).

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "testing/cpp/NginxProcess.h"
#include "wirax-store/core/http/WdoHttpBrpcClient.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpCoroClient.h"
#include "wirax-store/core/http/WdoHttpCurlClient.h"

namespace {

// Used twice: as the thread count of the registrations below and as the connection cap per host in
// benchOptions. Tying both to one constant keeps the cap from falling below the number of blocking
// requests that can be open at once.
constexpr int kInFlight = 64;

struct BenchServer {
    // nginx closes a keep-alive connection after a set number of requests. The high limit keeps
    // reconnects from becoming a noticeable part of the measured cost.
    wirax::testing::NginxProcess nginx{"    keepalive_requests 1000000;\n    location /data/ { }\n"};
    std::string url;
    BenchServer() {
        const std::string error = nginx.start();
        if (!error.empty()) {
            fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        std::filesystem::create_directories(nginx.root() + "/data");
        // The temporary stream is flushed and closed at the end of this statement, so the blob is
        // complete before its URL is handed out. Its 4096 bytes must match the size check in
        // BM_BareLibcurl and the buffer in benchRequests.
        std::ofstream(nginx.root() + "/data/blob") << std::string(4096, 'x');
        url = nginx.baseUrl() + "/data/blob";
    }
};

// Initialisation of the function-local static is thread-safe: when 64 benchmark threads arrive
// together, one starts nginx and the others wait. BM_FacadeOwnCost does not call this, so it needs
// no server.
BenchServer& benchServer() {
    static BenchServer server;  // destroyed at exit, which stops nginx
    return server;
}

// Each thread owns one easy handle for its whole run, so the connection is reused between
// iterations and setup stays outside the timed loop.
void BM_BareLibcurl(benchmark::State& state) {
    const std::string url = benchServer().url;
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Stops libcurl from using signals for its timeouts, which is required when several threads
    // run transfers.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    std::string body;
    // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic,
    // so no parameter type would force that conversion. Returning any count other than s * n would
    // make libcurl abort the transfer.
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        // An HTTP error page still yields CURLE_OK, so the body length is what exposes a wrong
        // answer. The clear() before each transfer is needed for this check, as the callback only
        // appends.
        if (curl_easy_perform(handle) != CURLE_OK || body.size() != 4096) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    curl_easy_cleanup(handle);
    state.SetItemsProcessed(state.iterations());
}

std::shared_ptr<WdoHttpClientOptions> benchOptions(WdoHttpLibType lib) {
    auto options = std::make_shared<WdoHttpClientOptions>();
    options->setHttpLib(lib);
    options->setMaxConnsPerHost(kInFlight);
    options->setRetryCount(1);
    return options;
}

// Runs one blocking exchange per iteration through `send`, whose response must be complete when it
// returns because the status is read at once. Request and response objects are made afresh each
// time, so their construction counts towards the result.
template <typename Send>
void benchRequests(benchmark::State& state, Send&& send) {
    const std::string url = benchServer().url;
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        auto request = std::make_shared<WdoHttpRequest>();
        request->setUrl(std::make_shared<std::string>(url));
        // The view does not own its memory: `buffer` must outlive every send. Each thread has its
        // own, so concurrent responses do not overwrite each other.
        request->setRespBodyView(std::span<char>(buffer.data(), buffer.size()));
        auto response = std::make_shared<WdoHttpResponse>();
        send(request, response);
        if (!response->isOk()) {
            state.SkipWithError(response->getStatus()->toString().c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Hands all threads the same client per library, made on first use. The enum value indexes both
// arrays, so a library passed here must have a value from 0 to 2.
std::shared_ptr<WdoHttpClient> benchClient(WdoHttpLibType lib) {
    static std::shared_ptr<WdoHttpClient> clients[3];
    static std::once_flag once[3];
    // Threads that lose the race wait until the slot is filled, so the unlocked read below sees a
    // finished client.
    std::call_once(once[lib],
                   [&] { clients[lib] = WdoHttpClient::create(std::make_shared<WdoHandleCtx>(), benchOptions(lib)); });
    return clients[lib];
}

void BM_CurlTransport(benchmark::State& state) {
    // One transport shared by all threads. Being static, it is used in the lambda without a
    // capture.
    static auto transport = std::make_shared<WdoHttpCurlClient>(benchOptions(WDO_HTTP_LIB_CURL));
    benchRequests(state, [](auto rq, auto rs) { transport->sendRequest(rq, rs); });
}

void BM_FacadeOverCurl(benchmark::State& state) {
    auto client = benchClient(WDO_HTTP_LIB_CURL);
    benchRequests(state, [&](auto rq, auto rs) { client->sendRequest(rq, rs); });
}

void BM_ChannelTransport(benchmark::State& state) {
    static auto transport = std::make_shared<WdoHttpBrpcClient>(benchOptions(WDO_HTTP_LIB_BRPC));
    benchRequests(state, [](auto rq, auto rs) { transport->sendRequest(rq, rs); });
}

void BM_FacadeOverChannel(benchmark::State& state) {
    auto client = benchClient(WDO_HTTP_LIB_BRPC);
    benchRequests(state, [&](auto rq, auto rs) { client->sendRequest(rq, rs); });
}

void BM_CoroTransport(benchmark::State& state) {
    static auto transport = std::make_shared<WdoHttpCoroClient>(benchOptions(WDO_HTTP_LIB_CORO));
    benchRequests(state, [](auto rq, auto rs) { transport->sendRequest(rq, rs); });
}

void BM_FacadeOverCoro(benchmark::State& state) {
    auto client = benchClient(WDO_HTTP_LIB_CORO);
    benchRequests(state, [&](auto rq, auto rs) { client->sendRequest(rq, rs); });
}

// The facade's own cost per request: the same call over a transport that answers at once.
class BenchInstantTransport : public WdoHttpAbstractClient {
public:
    void reset() override {}
    // Ignores the request, which is why BM_FacadeOwnCost can send one without a URL, and the same
    // one again and again.
    void sendRequest(std::shared_ptr<WdoHttpRequest>, std::shared_ptr<WdoHttpResponse> response) override {
        response->reset();
    }
    fluxcoro::coro::Lazy<void> asyncSendRequest(std::shared_ptr<WdoHttpRequest> rq,
                                                std::shared_ptr<WdoHttpResponse> rs) override {
        sendRequest(std::move(rq), std::move(rs));
        co_return;
    }
};

class BenchInstantClient : public WdoHttpClient {
public:
    BenchInstantClient() {
        WdoHttpClient::init(std::make_shared<WdoHandleCtx>(), benchOptions(WDO_HTTP_LIB_CURL));
        // The stub goes in after init and under the same library value the options select. The two
        // values must agree for calls to reach it.
        setClient(WDO_HTTP_LIB_CURL, std::make_shared<BenchInstantTransport>());
    }
};

void BM_FacadeOwnCost(benchmark::State& state) {
    static auto client = std::make_shared<BenchInstantClient>();
    auto request = std::make_shared<WdoHttpRequest>();
    for (auto _ : state) {
        auto response = std::make_shared<WdoHttpResponse>();
        client->sendRequest(request, response);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FacadeOwnCost);
// The same call from 64 threads on the one shared client, so contention inside the facade shows up
// against the single-threaded run above.
BENCHMARK(BM_FacadeOwnCost)->Threads(kInFlight)->UseRealTime();
BENCHMARK(BM_BareLibcurl)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlTransport)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FacadeOverCurl)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChannelTransport)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FacadeOverChannel)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CoroTransport)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FacadeOverCoro)->Threads(kInFlight)->UseRealTime()->MinTime(2.0);
