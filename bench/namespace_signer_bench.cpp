// Cost of signing one namespace request with the V4 scheme (canonical request, string to
// sign, key chain, signature, headers) beside the raw cost of the digests it needs: four
// HMAC-SHA256 for the key chain, one for the signature and one SHA-256 of the canonical
// request, called straight through OpenSSL. The V1 signer beside one raw HMAC-SHA1.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

std::shared_ptr<std::string> benchStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WfsHttpRequest> benchRequest() {
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(benchStr("ns1"));
    request->setRegion(benchStr("cn-east"));
    request->setService(benchStr("kvy"));
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(benchStr("id"), benchStr("secret"), benchStr("")));
    request->setHeader(benchStr("Content-Type"), benchStr("text/plain"));
    request->setHeader(benchStr("x-kvy-dfs-requester"), benchStr("alice"));
    request->setHeader(benchStr("x-kvy-dfs-ns"), benchStr("ns1"));
    request->setHeader(benchStr("x-kvy-hdfs-extend-field"), benchStr("getFileInfo"));
    request->setHeader(benchStr("x-kvy-dfs-source-addr"), benchStr("10.0.0.1"));
    return request;
}

void BM_SignV4(benchmark::State& state) {
    auto request = benchRequest();
    auto query = benchStr("dfs");
    const long now = static_cast<long>(std::time(nullptr));
    for (auto _ : state) {
        request->setHeader(benchStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(now, false));
        WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
    }
}

void BM_RawV4Digests(benchmark::State& state) {
    const std::string canonical(420, 'c');
    const std::string toSign(150, 's');
    unsigned char key[32];
    unsigned int len = 0;
    unsigned char digest[32];
    for (auto _ : state) {
        HMAC(EVP_sha256(), "tavlon_v4secret", 15, reinterpret_cast<const unsigned char*>("20260101"), 8, key, &len);
        HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>("cn-east"), 7, key, &len);
        HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>("kvy"), 3, key, &len);
        HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>("tavlon_v4_request"), 17, key, &len);
        EVP_Digest(canonical.data(), canonical.size(), digest, nullptr, EVP_sha256(), nullptr);
        HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>(toSign.data()), toSign.size(), digest, &len);
        benchmark::DoNotOptimize(digest);
    }
}

void BM_SignV1(benchmark::State& state) {
    auto request = benchRequest();
    auto sub = benchStr("?dfs");
    for (auto _ : state) WfsTavlonSignerV1::setAuthorizeHeader(request, sub);
}

void BM_RawHmacSha1(benchmark::State& state) {
    const std::string toSign(200, 's');
    unsigned char mac[20];
    unsigned int len = 0;
    for (auto _ : state) {
        HMAC(EVP_sha1(), "secret", 6, reinterpret_cast<const unsigned char*>(toSign.data()), toSign.size(), mac, &len);
        benchmark::DoNotOptimize(mac);
    }
}

}  // namespace

BENCHMARK(BM_SignV4);
BENCHMARK(BM_RawV4Digests);
BENCHMARK(BM_SignV1);
BENCHMARK(BM_RawHmacSha1);
