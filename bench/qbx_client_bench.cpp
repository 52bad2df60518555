// The wide-table client's per-request digests and its connection pool beside plain
// references.
//
// Digest/Client: the request's content MD5 and its HMAC-SHA1 signature over a 1 KiB body,
// through the client's helpers (Base64 included, as the client sends them).
// Digest/RawEvp: the same two digests with OpenSSL EVP objects fetched once and reused,
// without Base64.
// Pool/Client and Pool/MutexVector: threads borrowing and returning a connection object,
// through the client's pool and through a bare mutex around a vector of idle objects.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/http_client.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"

using namespace tavlon::lorvane;

namespace {

const std::string kBody(1024, 'b');
const std::string kSecret = "benchmark-secret-key-0123456789";

void DigestClient(benchmark::State& state) {
    std::string digest;
    std::string md5;
    std::string mac;
    std::string signature;
    for (auto _ : state) {
        QBXHelper::MD5String(kBody, &digest);
        QBXHelper::Base64Encode(digest, &md5);
        QBXHelper::HmacSha1(kSecret, kBody, &mac);
        QBXHelper::Base64Encode(mac, &signature);
        benchmark::DoNotOptimize(signature);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody.size() * 2));
}
BENCHMARK(DigestClient)->Name("Digest/Client");

void DigestRawEvp(benchmark::State& state) {
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MD_CTX* mdContext = EVP_MD_CTX_new();
    EVP_MAC_CTX* macContext = EVP_MAC_CTX_new(hmac);
    char digestName[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                           OSSL_PARAM_construct_end()};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    size_t macLength = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(mdContext, md5, nullptr);
        EVP_DigestUpdate(mdContext, kBody.data(), kBody.size());
        EVP_DigestFinal_ex(mdContext, out, &length);
        EVP_MAC_init(macContext, reinterpret_cast<const unsigned char*>(kSecret.data()), kSecret.size(), params);
        EVP_MAC_update(macContext, reinterpret_cast<const unsigned char*>(kBody.data()), kBody.size());
        EVP_MAC_final(macContext, out, &macLength, sizeof(out));
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(macContext);
    EVP_MD_CTX_free(mdContext);
    EVP_MAC_free(hmac);
    EVP_MD_free(md5);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBody.size() * 2));
}
BENCHMARK(DigestRawEvp)->Name("Digest/RawEvp");

HttpClient& SharedPool() {
    static HttpClient pool([] {
        HttpConfig config;
        config.SetMaxConnections(1000);
        return config;
    }());
    return pool;
}

void PoolClient(benchmark::State& state) {
    HttpClient& pool = SharedPool();
    for (auto _ : state) {
        HttpConnection* connection = pool.GetConnection();
        benchmark::DoNotOptimize(connection);
        pool.AddConnection(connection);
    }
}
BENCHMARK(PoolClient)->Name("Pool/Client")->Threads(1)->Threads(32)->UseRealTime();

struct MutexVectorPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<HttpConnection>> idle;
    HttpConnection* Get() {
        std::lock_guard<std::mutex> guard(mutex);
        if (idle.empty()) {
            return new HttpConnection(2000, 10000, false);
        }
        HttpConnection* connection = idle.back().release();
        idle.pop_back();
        return connection;
    }
    void Put(HttpConnection* connection) {
        std::lock_guard<std::mutex> guard(mutex);
        idle.emplace_back(connection);
    }
};

void PoolMutexVector(benchmark::State& state) {
    static MutexVectorPool pool;
    for (auto _ : state) {
        HttpConnection* connection = pool.Get();
        benchmark::DoNotOptimize(connection);
        pool.Put(connection);
    }
}
BENCHMARK(PoolMutexVector)->Name("Pool/MutexVector")->Threads(1)->Threads(32)->UseRealTime();

}  // namespace
