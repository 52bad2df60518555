// Cost of signing one namespace request with the V4 scheme (canonical request, string to
// sign, key chain, signature, headers) beside the raw cost of the digests it needs: four
// HMAC-SHA256 for the key chain, one for the signature and one SHA-256 of the canonical
// request, done efficiently through OpenSSL (bench/efficient_digests.h), and beside the two
// digests left per request once the key is known, over fixed sizes and over the very texts
// the signer makes of the benchmark's request (the goal's reference: within 1.3x). The V1
// signer (which also stamps the request's Date) beside the HMAC-SHA1 of the very string it
// signs, rebuilt from the signed request and checked against its Authorization; one HMAC-SHA1
// of a fixed 200 bytes stays for comparison with earlier runs. The references make their
// HMACs of two plain digests, as the signers do (EVP_MAC costs about twice as much here; see
// bench/efficient_digests.h). BM_SignV4 and BM_SignV1 re-sign one request, which then
// already holds the headers a signing sets; BM_SignV4Fresh and BM_SignV1Fresh sign each
// request once, as the tool does, from requests made in batches outside the timed part (the
// goal's figures). CPU time of the calling thread (no threads).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/efficient_digests.h"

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

// Each signing preceded by the X-Kvy-Date header that request preparation sets before it: a
// new value under the one name text that preparation keeps for every request.
void BM_SignV4(benchmark::State& state) {
    auto request = benchRequest();
    auto query = benchStr("dfs");
    const long now = static_cast<long>(std::time(nullptr));
    const auto dateName = benchStr("X-Kvy-Date");
    for (auto _ : state) {
        request->setHeader(dateName, WfsHttpUtils::getISO8601Time(now, false));
        WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
    }
}

// Each signing takes a request never signed before, as request preparation hands it over
// (the V4 one with its X-Kvy-Date set, under the one name text preparation keeps); the
// requests are made, and the signed ones freed, in batches outside the timed part.
template <typename Sign>
void signFreshRequests(benchmark::State& state, bool dated, Sign sign) {
    constexpr size_t kBatch = 256;
    const long now = static_cast<long>(std::time(nullptr));
    const auto dateName = benchStr("X-Kvy-Date");
    std::vector<std::shared_ptr<WfsHttpRequest>> batch;
    size_t next = kBatch;
    for (auto _ : state) {
        if (next == kBatch) {
            state.PauseTiming();
            batch.clear();
            for (size_t i = 0; i < kBatch; ++i) batch.push_back(benchRequest());
            next = 0;
            state.ResumeTiming();
        }
        const auto& request = batch[next++];
        if (dated) request->setHeader(dateName, WfsHttpUtils::getISO8601Time(now, false));
        sign(request, now);
    }
}

void BM_SignV4Fresh(benchmark::State& state) {
    auto query = benchStr("dfs");
    signFreshRequests(state, true, [&query](const std::shared_ptr<WfsHttpRequest>& request, long now) {
        WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
    });
}

void BM_SignV1Fresh(benchmark::State& state) {
    auto sub = benchStr("?dfs");
    signFreshRequests(state, false, [&sub](const std::shared_ptr<WfsHttpRequest>& request, long) {
        WfsTavlonSignerV1::setAuthorizeHeader(request, sub);
    });
}

// The signer alone: the request stamped once, as the object signer benchmark's requests are.
void BM_SignV4Alone(benchmark::State& state) {
    auto request = benchRequest();
    auto query = benchStr("dfs");
    const long now = static_cast<long>(std::time(nullptr));
    request->setHeader(benchStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(now, false));
    for (auto _ : state) WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
}

// Everything a V4 signature computes when nothing is kept between requests: the four
// HMACs of the key chain, the hash of the canonical request and the signature's HMAC.
void BM_RawV4Digests(benchmark::State& state) {
    EfficientDigests digests;
    const std::string canonical(420, 'c');
    const std::string toSign(150, 's');
    unsigned char key[32];
    unsigned char digest[32];
    const auto view = [](const unsigned char* bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes), 32);
    };
    for (auto _ : state) {
        digests.hmacSha256("tavlon_v4secret", "20260101", key);
        digests.hmacSha256(view(key), "cn-east", key);
        digests.hmacSha256(view(key), "kvy", key);
        digests.hmacSha256(view(key), "tavlon_v4_request", key);
        digests.sha256(canonical, digest);
        digests.hmacSha256(view(key), toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
}

// What a V4 signature must compute per request once its signing key is known (the key only
// changes with the day, the region and the service): the hash of the canonical request and
// the signature's HMAC.
void BM_RawV4RequestDigests(benchmark::State& state) {
    EfficientDigests digests;
    const std::string canonical(420, 'c');
    const std::string toSign(150, 's');
    const std::string key(32, 'k');
    unsigned char digest[32];
    for (auto _ : state) {
        digests.sha256(canonical, digest);
        digests.hmacSha256(key, toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
}

// The same two digests over the very canonical request and string to sign the V4 signer
// makes of the benchmark's request: the goal's reference (within 1.3x).
void BM_RawV4RequestDigestsOfTheRequest(benchmark::State& state) {
    auto request = benchRequest();
    auto query = benchStr("dfs");
    const long now = static_cast<long>(std::time(nullptr));
    request->setHeader(benchStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(now, false));
    WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
    const auto canonical = WfsTavlonSignerV4::getCanonicalRequest(request, query, benchStr("UNSIGNED-PAYLOAD"));
    const std::string toSign = *WfsTavlonSignerV4::getStringToSign(request, now, false, canonical);
    EfficientDigests digests;
    const std::string key(32, 'k');
    unsigned char digest[32];
    for (auto _ : state) {
        digests.sha256(*canonical, digest);
        digests.hmacSha256(key, toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.counters["canonical_bytes"] = static_cast<double>(canonical->size());
}

void BM_SignV1(benchmark::State& state) {
    auto request = benchRequest();
    auto sub = benchStr("?dfs");
    for (auto _ : state) WfsTavlonSignerV1::setAuthorizeHeader(request, sub);
}

// The HMAC-SHA1 of the very string the V1 signer signs for the benchmark's request (the
// goal's reference: within 1.3x). The signer keeps that string to itself, so it is rebuilt
// here from the signed request, as the service rebuilds it, and its MAC checked against the
// signature the signer sent.
void BM_RawV1MacOfTheRequest(benchmark::State& state) {
    auto request = benchRequest();
    auto sub = benchStr("?dfs");
    WfsTavlonSignerV1::setAuthorizeHeader(request, sub);
    const auto& headers = request->getHeaders();
    auto headerOf = [&headers](const char* name) {
        auto it = headers.find(name);
        return it != headers.end() && it->second ? *it->second : std::string();
    };
    std::string toSign = std::string(WfsTavlonSignerV1::verbOf(static_cast<int>(request->getMethod()))) + "\n";
    for (const char* name : {"Content-MD5", "Content-Type", "Date"}) toSign += headerOf(name) + "\n";
    toSign += *WfsTavlonSignerV1::getCanonicalHeaderStr(request) + "/" + *request->getBucket() + "/" + *sub;
    EfficientDigests digests;
    unsigned char mac[EVP_MAX_MD_SIZE];
    digests.hmacSha1("secret", toSign, mac);
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, mac, 20);
    if (headerOf("Authorization") != "KVY id:" + std::string(reinterpret_cast<const char*>(encoded))) {
        state.SkipWithError("the rebuilt string to sign is not the one the signer signed");
        return;
    }
    for (auto _ : state) {
        digests.hmacSha1("secret", toSign, mac);
        benchmark::DoNotOptimize(mac);
    }
    state.counters["signed_bytes"] = static_cast<double>(toSign.size());
}

void BM_RawHmacSha1(benchmark::State& state) {
    EfficientDigests digests;
    const std::string toSign(200, 's');
    unsigned char mac[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        digests.hmacSha1("secret", toSign, mac);
        benchmark::DoNotOptimize(mac);
    }
}

}  // namespace

BENCHMARK(BM_SignV4);
BENCHMARK(BM_SignV4Fresh);
BENCHMARK(BM_SignV4Alone);
BENCHMARK(BM_RawV4Digests);
BENCHMARK(BM_RawV4RequestDigests);
BENCHMARK(BM_RawV4RequestDigestsOfTheRequest);
BENCHMARK(BM_SignV1);
BENCHMARK(BM_SignV1Fresh);
BENCHMARK(BM_RawV1MacOfTheRequest);
BENCHMARK(BM_RawHmacSha1);
