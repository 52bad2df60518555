// The coroutine HTTP client against libcurl's easy interface on the same private nginx
// over loopback: requests per second for a 4 KiB body with 1 and 64 requests in flight
// (one blocking caller per request in flight, for both clients), MB/s for a 64 MiB body
// next to a bare socket read of the same response, and a PUT of a 1 GiB file (sendfile
// path) next to curl reading the file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/coro_http/coro_http_client.h"
#include "coroutine/coro_io/io_context_pool.h"
#include "coroutine/fluxcoro/CollectAll.h"
#include "coroutine/fluxcoro/SyncAwait.h"
#include "coroutine/tests/NginxPeer.h"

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

std::string uploadFile() {
    static std::string path = [] {
        std::string p = "/tmp/coro_http_bench_upload.bin";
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

void BM_CoroGet4KiB(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    if (!fluxcoro::coro::syncAwait(coroRequestLoop(state, client, p.nginx.plainUrl("/small.bin")).via(&client.get_executor()))) {
        state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoroGet4KiB)->UseRealTime();

// 64 requests in flight: 64 clients spread over the event loops, each request of a round
// awaited together; a round counts 64 requests.
fluxcoro::coro::Lazy<bool> coroOne(marlode::coro_http_client& client, const std::string& url) {
    auto r = co_await client.async_request(url, marlode::http_method::GET, marlode::req_context<std::string>{});
    co_return !r.net_error && r.body.size() == 4096;
}

void BM_CoroGet4KiB64InFlight(benchmark::State& state) {
    auto& p = peer();
    std::vector<std::unique_ptr<marlode::coro_http_client>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<marlode::coro_http_client>(
            p.pool.executor(static_cast<std::size_t>(i) % p.pool.pool_size())->context().get_executor()));
    }
    std::string url = p.nginx.plainUrl("/small.bin");
    for (auto _ : state) {
        std::vector<fluxcoro::coro::Lazy<bool>> round;
        for (auto& c : clients) {
            round.push_back(coroOne(*c, url).setEx(&c->get_executor()));
        }
        auto results = fluxcoro::coro::syncAwait(fluxcoro::coro::collectAll(std::move(round)));
        for (auto& r : results) {
            if (!r.value()) {
                state.SkipWithError("request failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CoroGet4KiB64InFlight)->UseRealTime();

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
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK || body.size() != 4096) {
            state.SkipWithError("request failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurlGet4KiB)->Threads(1)->Threads(64)->UseRealTime();

void BM_CoroGet64MiB(benchmark::State& state) {
    auto& p = peer();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    std::vector<char> buffer(kLargeBody);
    std::string url = p.nginx.plainUrl("/large.bin");
    for (auto _ : state) {
        auto r = coroGet(client, url, buffer);
        if (r.net_error || r.body.size() != kLargeBody) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_CoroGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_CurlGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The loopback limit: the same response read with plain blocking socket calls straight
// into the buffer.
void BM_RawSocketGet64MiB(benchmark::State& state) {
    auto& p = peer();
    std::vector<char> buffer(kLargeBody);
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(p.nginx.plainPort())});
    std::string req = "GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (auto _ : state) {
        asio::write(s, asio::buffer(req));
        asio::streambuf head;
        std::size_t n = asio::read_until(s, head, "\r\n\r\n");
        head.consume(n);
        std::size_t have = head.size();
        asio::buffer_copy(asio::buffer(buffer), head.data());
        asio::read(s, asio::buffer(buffer.data() + have, kLargeBody - have));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_RawSocketGet64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CoroPut1GiBSendfile(benchmark::State& state) {
    auto& p = peer();
    std::string file = uploadFile();
    marlode::coro_http_client client(p.pool.executor(0)->context().get_executor());
    std::string url = p.nginx.plainUrl("/up/coro.bin");
    for (auto _ : state) {
        auto r = fluxcoro::coro::syncAwait(client
                                               .async_upload(url, marlode::http_method::PUT, file, 0, -1,
                                                             marlode::req_content_type::none, {})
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
