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
// goal's figures). CPU time of the calling thread (no threads). BM_SignV4Floor and
// BM_SignV1Floor do, on the same fresh requests (the V4 one after the same X-Kvy-Date the
// fresh case sets in its loop) through the request's public interface, the least any correct
// signer of that request must do beyond its reference's digests (bench/signer_floor.h); their
// Authorization is checked against the signer's before they are timed (the binary stops if
// they differ). Floor over reference bounds what any signer of this request type can reach;
// signer over floor is what is left to cut in the signer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/efficient_digests.h"
#include "bench/signer_floor.h"

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-client-nextarch/core/http/WfsHttpUtils.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV1.h"
#include "wfs-client-nextarch/core/signer/WfsTavlonSignerV4.h"
#include "wfs-common-nextarch/core/util/WfsObjUtils.h"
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

// ---- Floors: the least a correct signer of the benchmark's request must do beyond its
// reference's digests (bench/signer_floor.h), on the same fresh requests, after the same
// X-Kvy-Date the V4 case sets in its loop.

// The V4 signature of the benchmark's request: the content hash header set, the signed
// headers read in one pass over the map, the canonical request and the string to sign
// written in the request's known order into room kept on the thread (the namespace signer
// keeps its string to sign to itself), two digests and the Authorization set. The key is the
// one derived before the loop, checked against the secret, day, region and service.
struct NsFloorKey {
    std::string secret, day, region, service, key;
};

void nsV4Floor(const std::shared_ptr<WfsHttpRequest>& request, const std::string& query, const NsFloorKey& floorKey,
               long time) {
    static const std::string kPayloadName = "X-Kvy-Content-Sha256";
    static const auto kPayload = benchStr("UNSIGNED-PAYLOAD");
    static const std::string kAuthorizationName = "Authorization";
    auto& headers = request->getHeaders();
    headers[kPayloadName] = kPayload;
    std::string_view type, requester, ns, extend, source, date;
    signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                        {"x-kvy-dfs-requester", &requester},
                                        {"x-kvy-dfs-ns", &ns},
                                        {"x-kvy-hdfs-extend-field", &extend},
                                        {"x-kvy-dfs-source-addr", &source},
                                        {"X-Kvy-Date", &date},
                                        {"X-Kvy-Content-Sha256", nullptr}});
    const auto& bucket = request->getBucket();
    const auto& region = request->getRegion();
    const auto& service = request->getService();
    const auto& credentials = request->getAuthCredentials();
    thread_local std::string canonicalRoom;
    signer_floor::Writer canonical(canonicalRoom, 1024);
    canonical.put("POST\n/").put(*bucket).put("/\n").put(query).put("\ncontent-type:").put(type);
    canonical.put("\nx-kvy-content-sha256:UNSIGNED-PAYLOAD\nx-kvy-date:").put(date).put("\nx-kvy-dfs-ns:").put(ns);
    canonical.put("\nx-kvy-dfs-requester:").put(requester).put("\nx-kvy-dfs-source-addr:").put(source);
    canonical.put("\nx-kvy-hdfs-extend-field:").put(extend).put("\n\n\nUNSIGNED-PAYLOAD");
    unsigned char digest[32];
    signer_floor::digests().sha256(canonical.view(), digest);
    const std::string_view stamp = signer_floor::v4Stamp(time);
    const std::string_view day = stamp.substr(0, 8);
    thread_local std::string toSignRoom;
    signer_floor::Writer toSign(toSignRoom, 512);
    toSign.put("KVY4-HMAC-SHA256\n").put(stamp).put('\n');
    const size_t scopeAt = toSign.view().size();
    toSign.put(day).put('/').put(*region).put('/').put(*service).put("/tavlon_v4_request");
    const std::string_view scope = toSign.view().substr(scopeAt);
    toSign.put('\n').hex(digest, 32);
    if (*credentials->accessKeySecret != floorKey.secret || day != floorKey.day || *region != floorKey.region ||
        *service != floorKey.service) {
        std::abort();  // not the known shape
    }
    unsigned char mac[32];
    signer_floor::digests().hmacSha256(floorKey.key, toSign.view(), mac);
    auto authorization = std::make_shared<std::string>();
    signer_floor::fill(*authorization, 192 + credentials->accessKeyId->size() + scope.size(), [&](char* p) {
        using signer_floor::put;
        p = put(p, "KVY4-HMAC-SHA256 Credential=");
        p = put(p, *credentials->accessKeyId);
        *p++ = '/';
        p = put(p, scope);
        p = put(p, ",Signature=");
        return signer_floor::putHex(p, mac, 32);
    });
    headers[kAuthorizationName] = std::move(authorization);
}

// The V1 signature of the benchmark's request: the Date of this second (one text per
// second on the thread, as the signer keeps it) set, the fields and "x-kvy-" headers read in
// one pass, the string to sign written in the known order, one MAC and the Authorization set.
void nsV1Floor(const std::shared_ptr<WfsHttpRequest>& request, const std::string& sub) {
    static const std::string kDateName = "Date";
    static const std::string kAuthorizationName = "Authorization";
    thread_local time_t second = 0;
    thread_local std::shared_ptr<std::string> dateNow;
    const time_t now = std::time(nullptr);
    if (!dateNow || now != second) {
        dateNow = WfsObjUtils::getGmtStrTime(static_cast<long>(now));
        second = now;
    }
    auto& headers = request->getHeaders();
    headers[kDateName] = dateNow;
    std::string_view type, requester, ns, extend, source;
    signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                        {"x-kvy-dfs-requester", &requester},
                                        {"x-kvy-dfs-ns", &ns},
                                        {"x-kvy-hdfs-extend-field", &extend},
                                        {"x-kvy-dfs-source-addr", &source},
                                        {"Date", nullptr}});
    const auto& bucket = request->getBucket();
    const auto& credentials = request->getAuthCredentials();
    thread_local std::string toSignRoom;
    signer_floor::Writer toSign(toSignRoom, 512);
    toSign.put("POST\n\n").put(type).put('\n').put(*dateNow).put("\nx-kvy-dfs-ns:").put(ns);
    toSign.put("\nx-kvy-dfs-requester:").put(requester).put("\nx-kvy-dfs-source-addr:").put(source);
    toSign.put("\nx-kvy-hdfs-extend-field:").put(extend).put("\n/").put(*bucket).put('/').put(sub);
    unsigned char mac[20];
    signer_floor::digests().hmacSha1(*credentials->accessKeySecret, toSign.view(), mac);
    auto authorization = std::make_shared<std::string>();
    authorization->reserve(40 + credentials->accessKeyId->size());
    authorization->append("KVY ").append(*credentials->accessKeyId).push_back(':');
    signer_floor::appendBase64(*authorization, mac, 20);
    headers[kAuthorizationName] = std::move(authorization);
}

// The Authorization of a freshly made request, dated as the V4 case dates it when `dated`,
// signed by `sign`.
template <typename Sign>
std::string nsAuthorizationOf(bool dated, long now, Sign sign) {
    auto request = benchRequest();
    if (dated) request->setHeader(benchStr("X-Kvy-Date"), WfsHttpUtils::getISO8601Time(now, false));
    sign(request);
    return *request->getHeaders().at("Authorization");
}

void BM_SignV4Floor(benchmark::State& state) {
    auto query = benchStr("dfs");
    const long now = static_cast<long>(std::time(nullptr));
    NsFloorKey key{"secret", std::string(signer_floor::v4Stamp(now).substr(0, 8)), "cn-east", "kvy", ""};
    key.key = *WfsTavlonSignerV4::getSigningKey(benchRequest(), now, false);
    signer_floor::requireSame(
        "namespace V4",
        nsAuthorizationOf(true, now, [&](const auto& request) { nsV4Floor(request, *query, key, now); }),
        nsAuthorizationOf(true, now, [&](const auto& request) {
            WfsTavlonSignerV4::setAuthorizeHeader(request, query, now, false);
        }));
    signFreshRequests(state, true, [&](const std::shared_ptr<WfsHttpRequest>& request, long time) {
        nsV4Floor(request, *query, key, time);
    });
}

void BM_SignV1Floor(benchmark::State& state) {
    auto sub = benchStr("?dfs");
    // Both signed within one second: each takes its Date from the clock.
    for (;;) {
        const time_t before = std::time(nullptr);
        const std::string floor = nsAuthorizationOf(false, 0, [&](const auto& request) { nsV1Floor(request, *sub); });
        const std::string signer = nsAuthorizationOf(
            false, 0, [&](const auto& request) { WfsTavlonSignerV1::setAuthorizeHeader(request, sub); });
        if (std::time(nullptr) != before) continue;
        signer_floor::requireSame("namespace V1", floor, signer);
        break;
    }
    signFreshRequests(state, false,
                      [&](const std::shared_ptr<WfsHttpRequest>& request, long) { nsV1Floor(request, *sub); });
}

}  // namespace

BENCHMARK(BM_SignV4);
BENCHMARK(BM_SignV4Fresh);
BENCHMARK(BM_SignV4Floor);
BENCHMARK(BM_SignV4Alone);
BENCHMARK(BM_RawV4Digests);
BENCHMARK(BM_RawV4RequestDigests);
BENCHMARK(BM_RawV4RequestDigestsOfTheRequest);
BENCHMARK(BM_SignV1);
BENCHMARK(BM_SignV1Fresh);
BENCHMARK(BM_SignV1Floor);
BENCHMARK(BM_RawV1MacOfTheRequest);
BENCHMARK(BM_RawHmacSha1);
