// The coroutine HTTP client against libcurl's easy interface on the same private nginx
// over loopback: requests per second for a 4 KiB body with 1 and 64 requests in flight
// (64 independent request loops for both clients: coroutine tasks for the one, blocking
// threads for the other); with one in flight both as a loop inside the client's event loop
// and as the stores call it, one synchronous wait per request from a plain thread (on the
// caller's thread, and handed to the event loop and back), with the
// process's CPU and context switches per request beside curl's; MB/s for a 64 MiB body (warm, repeated) next to a bare
// socket read of the same response, and a PUT of a 1 GiB file (sendfile path) next to curl reading the file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/coro_io/sync_call.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "coroutine/tests/NginxPeer.h"
#include "testing/cpp/ScratchDir.h"

namespace {

constexpr std::size_t kLargeBody = 64u << 20;
constexpr std::size_t kUploadSize = 1u << 30;

struct BenchPeer {
    BenchPeer() {
        std::string small(4096, 'x');
        nginx.putFile("small.bin", small);
        nginx.putFile("large.bin", std::string(kLargeBody, 'y'));
        if (auto err = nginx.start(); !err.empty()) {
            std::fprintf(stderr, "nginx: %s\n", err.c_str());
            std::abort();
        }
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    coro_test::NginxPeer nginx;
    coro_io::io_context_pool pool{4};
    std::thread runner{[this] { pool.run(); }};
    ~BenchPeer() {
        pool.stop();
        runner.join();
    }
};

BenchPeer& peer() {
    static BenchPeer p;
    return p;
}

// The upload source, in a directory removed when the benchmark program ends.
std::string uploadFile() {
    static wirax::testing::ScratchDir dir("coro_http_bench");
    static std::string path = [] {
        std::string p = dir / "upload.bin";
        int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        std::string block(1 << 20, 'z');
        for (std::size_t i = 0; i < kUploadSize / block.size(); ++i) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::abort();
            }
        }
        ::close(fd);
        return p;
    }();
    return path;
}

marlode::resp_data coroGet(marlode::coro_http_client& c, const std::string& url, std::span<char> out = {}) {
    return fluxcoro::coro::syncAwait(
        c.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{}, {}, out)
            .via(&c.get_executor()));
}

// The client as the transport drives it: requests awaited one after another by a task
// on the client's own event loop (the caller blocks once, not per request).
fluxcoro::coro::Lazy<bool> coroRequestLoop(benchmark::State& state, marlode::coro_http_client& client,
                                           std::string url) {
    for (auto _ : state) {
        auto r = co_await client.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{});
        if (r.net_error || r.body.size() != 4096) {
            co_return false;
        }
    }
    co_return true;
}

// Voluntary and involuntary context switches of the whole process, reported per request.
class SwitchCount {
public:
    SwitchCount() : start(now()) {}
    void report(benchmark::State& state, int64_t requests) const {
        state.counters["switches_per_request"] =
            static_cast<double>(now() - start) / static_cast<double>(std::max<int64_t>(requests, 1));
    }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_nvcsw + usage.ru_nivcsw;
    }
    long start;
};

// As the stores call the client: a plain thread waits for each request on its own
// (coro_io::sync_call: on a kept connection the exchange runs on the calling thread).
void BM_CoroGet4KiBSync(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    const std::string url = p.nginx.plainUrl("/small.bin");
    SwitchCount switches;
    for (auto _ : state) {
        auto r = coro_io::sync_call(
            client.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{}));
        if (r.net_error || r.body.size() != 4096) {
            state.SkipWithError("request failed");
            break;
        }
    }
    switches.report(state, state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoroGet4KiBSync)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

// The same wait with the exchange handed to the client's event loop and back (plain
// syncAwait): what every synchronous call paid before.
void BM_CoroGet4KiBSyncHandOff(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    const std::string url = p.nginx.plainUrl("/small.bin");
    SwitchCount switches;
    for (auto _ : state) {
        auto r = fluxcoro::coro::syncAwait(
            client.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{}));
        if (r.net_error || r.body.size() != 4096) {
            state.SkipWithError("request failed");
            break;
        }
    }
    switches.report(state, state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoroGet4KiBSyncHandOff)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

void BM_CoroGet4KiB(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    if (!fluxcoro::coro::syncAwait(
            coroRequestLoop(state, client, p.nginx.plainUrl("/small.bin")).via(&client.get_executor()))) {
        state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoroGet4KiB)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

// 64 requests in flight: 64 clients spread over the event loops, each with its own loop
// of requests awaited one after another, like the 64 blocking threads of the curl case.
// The loops draw requests from one shared count, so they end within a request of each
// other: the only wait for all of them comes once per kRequestsPerRound requests.
constexpr int kInFlight = 64;
constexpr int64_t kRequestsPerRound = kInFlight * 100;

fluxcoro::coro::Lazy<bool> coroLoop(marlode::coro_http_client& client, const std::string& url,
                                    std::atomic<int64_t>& left) {
    while (left.fetch_sub(1, std::memory_order_relaxed) > 0) {
        auto r = co_await client.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{});
        if (r.net_error || r.body.size() != 4096) {
            co_return false;
        }
    }
    co_return true;
}

void BM_CoroGet4KiB64InFlight(benchmark::State& state) {
    auto& p = peer();
    std::vector<std::unique_ptr<marlode::coro_http_client>> clients;
    for (int i = 0; i < kInFlight; ++i) {
        clients.push_back(std::make_unique<marlode::coro_http_client>(
            p.pool.executor(static_cast<std::size_t>(i) % p.pool.pool_size())->context().get_executor()));
    }
    std::string url = p.nginx.plainUrl("/small.bin");
    for (auto _ : state) {
        std::atomic<int64_t> left{kRequestsPerRound};
        std::vector<fluxcoro::coro::Lazy<bool>> loops;
        for (auto& c : clients) {
            loops.push_back(coroLoop(*c, url, left).setEx(&c->get_executor()));
        }
        auto results = fluxcoro::coro::syncAwait(fluxcoro::coro::collectAll(std::move(loops)));
        for (auto& r : results) {
            if (!r.value()) {
                state.SkipWithError("request failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRound);
}
BENCHMARK(BM_CoroGet4KiB64InFlight)->UseRealTime()->MinTime(2.0);

std::size_t curlSink(char* data, std::size_t size, std::size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    out->append(data, size * n);
    return size * n;
}

void BM_CurlGet4KiB(benchmark::State& state) {
    auto& p = peer();
    CURL* curl = curl_easy_init();
    std::string body;
    std::string url = p.nginx.plainUrl("/small.bin");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    SwitchCount switches;
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK || body.size() != 4096) {
            state.SkipWithError("request failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
    if (state.threads() == 1) {
        switches.report(state, state.iterations());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurlGet4KiB)->Threads(1)->Threads(kInFlight)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

void BM_CoroGet64MiB(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    std::vector<char> buffer(kLargeBody);
    std::string url = p.nginx.plainUrl("/large.bin");
    coroGet(client, url, buffer);  // warm: connection, page cache, buffer pages
    for (auto _ : state) {
        auto r = coroGet(client, url, buffer);
        if (r.net_error || r.body.size() != kLargeBody) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_CoroGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct CurlBuffer {
    char* data;
    std::size_t size;
    std::size_t used = 0;
};
std::size_t curlIntoBuffer(char* data, std::size_t size, std::size_t n, void* user) {
    auto* b = static_cast<CurlBuffer*>(user);
    std::size_t len = size * n;
    if (b->used + len > b->size) {
        return 0;
    }
    std::memcpy(b->data + b->used, data, len);
    b->used += len;
    return len;
}

void BM_CurlGet64MiB(benchmark::State& state) {
    auto& p = peer();
    std::vector<char> buffer(kLargeBody);
    CURL* curl = curl_easy_init();
    std::string url = p.nginx.plainUrl("/large.bin");
    CurlBuffer sink{buffer.data(), buffer.size()};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlIntoBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_perform(curl);  // warm: connection, page cache, buffer pages
    for (auto _ : state) {
        sink.used = 0;
        if (curl_easy_perform(curl) != CURLE_OK || sink.used != kLargeBody) {
            state.SkipWithError("request failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_CurlGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The loopback limit: the same response read with plain blocking socket calls straight
// into the buffer, on one kept connection.
bool rawGet(int fd, const std::string& request, std::vector<char>& buffer) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    // The head, then the body: whatever came with the head is moved to the buffer's start.
    std::size_t have = 0;
    std::size_t bodyAt = std::string::npos;
    while (bodyAt == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer.data() + have, 64 * 1024, 0);
        if (n <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(n);
        const std::string_view seen(buffer.data(), have);
        if (auto end = seen.find("\r\n\r\n"); end != std::string_view::npos) {
            bodyAt = end + 4;
        }
    }
    std::memmove(buffer.data(), buffer.data() + bodyAt, have - bodyAt);
    have -= bodyAt;
    while (have < kLargeBody) {
        const ssize_t n = ::recv(fd, buffer.data() + have, kLargeBody - have, 0);
        if (n <= 0) {
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    return true;
}

void BM_RawSocketGet64MiB(benchmark::State& state) {
    auto& p = peer();
    std::vector<char> buffer(kLargeBody + 64 * 1024);
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(p.nginx.plainPort())});
    const std::string request = "GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int fd = s.native_handle();
    if (!rawGet(fd, request, buffer)) {  // warm: connection, page cache, buffer pages
        state.SkipWithError("request failed");
        return;
    }
    for (auto _ : state) {
        if (!rawGet(fd, request, buffer)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_RawSocketGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CoroPut1GiBSendfile(benchmark::State& state) {
    auto& p = peer();
    std::string file = uploadFile();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    std::string url = p.nginx.plainUrl("/up/coro.bin");
    for (auto _ : state) {
        auto r = fluxcoro::coro::syncAwait(
            client.async_upload(url, marlode::http_method::PUT, file, 0, -1, marlode::req_content_type::none, {})
                .via(&client.get_executor()));
        if (r.net_error || (r.status != 201 && r.status != 204)) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadSize));
}
BENCHMARK(BM_CoroPut1GiBSendfile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlPut1GiB(benchmark::State& state) {
    auto& p = peer();
    std::string file = uploadFile();
    CURL* curl = curl_easy_init();
    std::string url = p.nginx.plainUrl("/up/curl.bin");
    std::string body;
    for (auto _ : state) {
        FILE* f = std::fopen(file.c_str(), "rb");
        body.clear();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READDATA, f);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kUploadSize));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlSink);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        auto rc = curl_easy_perform(curl);
        std::fclose(f);
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        if (rc != CURLE_OK || (code != 201 && code != 204)) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUploadSize));
}
BENCHMARK(BM_CurlPut1GiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
