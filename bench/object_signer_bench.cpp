// Cost of signing one object request with each of the four signers, beside the raw cost of
// the OpenSSL calls that signer needs, done efficiently (bench/efficient_digests.h):
//   Kvy V4 and S3 V4: four HMAC-SHA256 for the key chain, one for the signature, one
//   SHA-256 of the canonical request (S3 V4 signs an empty body, whose hash is a constant);
//   Kvy V1 and S3 V2: one HMAC-SHA1.
// The requests carry what request preparation puts on a put of a small object. Each signer's
// own reference (BM_Raw<signer>...) digests the very canonical request and string to sign
// that signer makes of its request (taken from one signing before the loop), so that a
// signer that signs more headers is held to the digests of what it signs: the goal is each
// signer within 1.3x of its own reference. The fixed-size ones (480 and 160 bytes) stay for
// comparison with earlier runs. The references make their HMACs of two plain digests over
// the padded key, the route the signers take; BM_RawHmacSha1ByMac shows the EVP_MAC route,
// about twice the cost here, which a reference must not use while the signers do not
// (bench/efficient_digests.h). BM_<signer> re-signs one request, which then already holds
// the headers a signing sets (its map only replaces values, and S3 V4 finds its payload hash
// set); BM_<signer>Fresh signs each request once, as the tool does, from requests made in
// batches outside the timed part (the goal's figure). Every case is CPU time of the calling
// thread (no threads). BM_<signer>Floor does, on the same fresh requests through the
// request's public interface, the least any correct signer of that request must do beyond
// its reference's digests (bench/signer_floor.h): read the fields and signed headers, write
// the canonical request and string to sign for the request's known shape, digest them by the
// reference's route, write hex or Base64 and set the headers and signing context fields the
// signer sets. Its Authorization is checked against the signer's before it is timed (the
// binary stops if they differ). Floor over reference bounds what any signer of this request
// type can reach; signer over floor is what is left to cut in the signer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/efficient_digests.h"
#include "bench/signer_floor.h"

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV2.h"
#include "wirax-cloud/core/signer/WdcAwsSignerV4.h"
#include "wirax-cloud/core/signer/WdcSigningContext.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV1.h"
#include "wirax-cloud/core/signer/WdcTavlonSignerV4.h"
#include "wirax-store/core/auth/WdoAuthCredentials.h"

namespace {

std::shared_ptr<std::string> objStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WdcObjectHttpRequest> objRequest(WdcObjectType dialect) {
    auto request = std::make_shared<WdcObjectHttpRequest>();
    request->setObjectType(dialect);
    request->setMethod(PUT);
    request->setBucket(objStr("bucket-1"));
    request->setObject(objStr("warehouse/table/part-00001.parquet"));
    request->setRegion(objStr("cn-east"));
    request->setEndpoint(objStr("10.0.0.1:80"));
    request->setSecondLevelDomain(true);
    request->setHost(objStr("10.0.0.1:80"));
    request->setService(dialect == WDC_OBJECT_TYPE_KVY ? objStr("kvy") : objStr("s3"));
    request->setAuthCredentials(std::make_shared<WdoAuthCredentials>(objStr("AKIDEXAMPLE"), objStr("secret-key"),
                                                                     objStr("session-token-of-some-length")));
    const bool kvy = dialect == WDC_OBJECT_TYPE_KVY;
    request->setHeader(objStr("Content-Type"), objStr("text/plain"));
    request->setHeader(objStr(kvy ? "x-kvy-security-token" : "X-Amz-Security-Token"),
                       objStr("session-token-of-some-length"));
    request->setHeader(objStr(kvy ? "x-kvy-storage-class" : "x-amz-storage-class"), objStr("Standard"));
    request->setHeader(objStr(kvy ? "x-kvy-meta-hash-crc32ecma" : "x-amz-meta-hash-crc32ecma"), objStr("123456789"));
    request->setHeader(objStr("Date"), objStr("Tue, 02 Jan 2024 03:04:05 GMT"));
    request->setHeader(objStr(kvy ? "X-Kvy-Date" : "X-Amz-Date"), objStr("20240102T030405Z"));
    return request;
}

const int64_t kObjTime = 1704164645;

void BM_KvySignV4(benchmark::State& state) {
    auto request = objRequest(WDC_OBJECT_TYPE_KVY);
    auto query = objStr("");
    for (auto _ : state) WdcTavlonSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
}

void BM_S3SignV4(benchmark::State& state) {
    auto request = objRequest(WDC_OBJECT_TYPE_S3);
    auto query = objStr("");
    for (auto _ : state) WdcAwsSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
}

// Each signing takes a request never signed before, as request preparation hands it over;
// the requests are made, and the signed ones freed, in batches outside the timed part.
template <typename Sign>
void signFreshRequests(benchmark::State& state, WdcObjectType dialect, Sign sign) {
    constexpr size_t kBatch = 256;
    std::vector<std::shared_ptr<WdcObjectHttpRequest>> batch;
    size_t next = kBatch;
    for (auto _ : state) {
        if (next == kBatch) {
            state.PauseTiming();
            batch.clear();
            for (size_t i = 0; i < kBatch; ++i) batch.push_back(objRequest(dialect));
            next = 0;
            state.ResumeTiming();
        }
        sign(batch[next++]);
    }
}

void BM_KvySignV4Fresh(benchmark::State& state) {
    auto query = objStr("");
    signFreshRequests(state, WDC_OBJECT_TYPE_KVY, [&query](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        WdcTavlonSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
    });
}

void BM_S3SignV4Fresh(benchmark::State& state) {
    auto query = objStr("");
    signFreshRequests(state, WDC_OBJECT_TYPE_S3, [&query](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        WdcAwsSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
    });
}

void BM_KvySignV1Fresh(benchmark::State& state) {
    auto sub = objStr("");
    signFreshRequests(state, WDC_OBJECT_TYPE_KVY, [&sub](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        WdcTavlonSignerV1::setAuthorizeHeader(request, sub);
    });
}

void BM_S3SignV2Fresh(benchmark::State& state) {
    auto sub = objStr("");
    signFreshRequests(state, WDC_OBJECT_TYPE_S3, [&sub](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        WdcAwsSignerV2::setAuthorizeHeader(request, sub);
    });
}

// Everything a V4 signature computes when nothing is kept between requests: the four
// HMACs of the key chain, the hash of the canonical request and the signature's HMAC.
void BM_RawV4Digests(benchmark::State& state) {
    EfficientDigests digests;
    const std::string canonical(480, 'c');
    const std::string toSign(160, 's');
    unsigned char key[32];
    unsigned char digest[32];
    const auto view = [](const unsigned char* bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes), 32);
    };
    for (auto _ : state) {
        digests.hmacSha256("AWS4secret-key", "20240102", key);
        digests.hmacSha256(view(key), "cn-east", key);
        digests.hmacSha256(view(key), "s3", key);
        digests.hmacSha256(view(key), "aws4_request", key);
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
    const std::string canonical(480, 'c');
    const std::string toSign(160, 's');
    const std::string key(32, 'k');
    unsigned char digest[32];
    for (auto _ : state) {
        digests.sha256(canonical, digest);
        digests.hmacSha256(key, toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
}

void BM_KvySignV1(benchmark::State& state) {
    auto request = objRequest(WDC_OBJECT_TYPE_KVY);
    auto sub = objStr("");
    for (auto _ : state) WdcTavlonSignerV1::setAuthorizeHeader(request, sub);
}

void BM_S3SignV2(benchmark::State& state) {
    auto request = objRequest(WDC_OBJECT_TYPE_S3);
    auto sub = objStr("");
    for (auto _ : state) WdcAwsSignerV2::setAuthorizeHeader(request, sub);
}

// An HMAC-SHA1 of 200 bytes by one of the reference's two routes.
void rawHmacSha1By(benchmark::State& state,
                   void (EfficientDigests::*mac)(std::string_view, std::string_view, unsigned char*)) {
    EfficientDigests digests;
    const std::string toSign(200, 's');
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        (digests.*mac)("secret-key", toSign, out);
        benchmark::DoNotOptimize(out);
    }
}

void BM_RawHmacSha1(benchmark::State& state) { rawHmacSha1By(state, &EfficientDigests::hmacSha1); }
void BM_RawHmacSha1ByMac(benchmark::State& state) { rawHmacSha1By(state, &EfficientDigests::hmacSha1ByMac); }

// What one signing of `request` digests: the canonical request and the string to sign.
struct SignedTexts {
    std::string canonical;
    std::string toSign;
};

SignedTexts v4Texts(bool kvy) {
    auto request = objRequest(kvy ? WDC_OBJECT_TYPE_KVY : WDC_OBJECT_TYPE_S3);
    auto query = objStr("");
    SignedTexts texts;
    if (kvy) {
        WdcTavlonSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
        texts.canonical = *WdcTavlonSignerV4::getCanonicalRequest(request, query, KVY_UNSIGNED_PAYLOAD);
    } else {
        WdcAwsSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
        texts.canonical = *WdcAwsSignerV4::getCanonicalRequest(request, query, S3_EMPTY_PAYLOAD);
    }
    texts.toSign = *request->getSigningContext()->stringToSign;
    return texts;
}

// The digests a V4 signature of the benchmark's request needs once its key is known.
void rawV4RequestDigestsOf(benchmark::State& state, bool kvy) {
    EfficientDigests digests;
    const SignedTexts texts = v4Texts(kvy);
    const std::string key(32, 'k');
    unsigned char digest[32];
    for (auto _ : state) {
        digests.sha256(texts.canonical, digest);
        digests.hmacSha256(key, texts.toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.counters["canonical_bytes"] = static_cast<double>(texts.canonical.size());
}

void BM_RawKvyV4RequestDigests(benchmark::State& state) { rawV4RequestDigestsOf(state, true); }
void BM_RawS3V4RequestDigests(benchmark::State& state) { rawV4RequestDigestsOf(state, false); }

// The MAC a V1 or V2 signature of the benchmark's request needs.
void rawV1MacOf(benchmark::State& state, bool kvy) {
    auto request = objRequest(kvy ? WDC_OBJECT_TYPE_KVY : WDC_OBJECT_TYPE_S3);
    auto sub = objStr("");
    if (kvy) {
        WdcTavlonSignerV1::setAuthorizeHeader(request, sub);
    } else {
        WdcAwsSignerV2::setAuthorizeHeader(request, sub);
    }
    const std::string toSign = *request->getSigningContext()->stringToSign;
    EfficientDigests digests;
    unsigned char mac[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        digests.hmacSha1("secret-key", toSign, mac);
        benchmark::DoNotOptimize(mac);
    }
    state.counters["signed_bytes"] = static_cast<double>(toSign.size());
}

void BM_RawKvyV1Mac(benchmark::State& state) { rawV1MacOf(state, true); }
void BM_RawS3V2Mac(benchmark::State& state) { rawV1MacOf(state, false); }

// The helpers the signers call, one at a time.
void BM_HmacSha256Helper(benchmark::State& state) {
    auto data = objStr(std::string(160, 's'));
    auto key = objStr(std::string(32, 'k'));
    for (auto _ : state) benchmark::DoNotOptimize(WdcS3Utils::HMAC_SHA256(data, key));
}

void BM_Sha256HexHelper(benchmark::State& state) {
    auto data = objStr(std::string(480, 'c'));
    for (auto _ : state) benchmark::DoNotOptimize(WdcKvyUtils::SHA256_HEX(data, false));
}

// ---- Floors: the least a correct signer of the benchmark's request must do beyond its
// reference's digests (bench/signer_floor.h), on the same fresh requests.

using signer_floor::Writer;

// The signing key a V4 floor signs with, derived once before the loop (the signers keep
// theirs by secret, day, region and service): the floor compares those fields on every
// signing, as a kept key must be checked.
struct FloorKey {
    std::string secret;
    std::string day;
    std::string region;
    std::string service;
    std::string key;
    const std::string& check(std::string_view s, std::string_view d, std::string_view r, std::string_view v) const {
        if (s != secret || d != day || r != region || v != service) std::abort();  // not the known shape
        return key;
    }
};

FloorKey floorKeyOf(bool kvy) {
    auto request = objRequest(kvy ? WDC_OBJECT_TYPE_KVY : WDC_OBJECT_TYPE_S3);
    FloorKey key{"secret-key", std::string(signer_floor::v4Stamp(kObjTime).substr(0, 8)), "cn-east", kvy ? "kvy" : "s3",
                 ""};
    key.key = kvy ? *WdcTavlonSignerV4::getSigningKey(request, kObjTime, false)
                  : *WdcAwsSignerV4::getSigningKey(request, kObjTime, false);
    return key;
}

// The Kvy V4 signature of the benchmark's request: the content hash header set, the signed
// headers read in one pass over the map, the canonical request and the string to sign
// written in the request's known order, two digests, the string to sign into the signing
// context and the Authorization set.
void kvyV4Floor(const std::shared_ptr<WdcObjectHttpRequest>& request, const FloorKey& floorKey, int64_t time) {
    auto& headers = request->getHeaders();
    headers[*KVY_CONTENT_SHA256] = KVY_UNSIGNED_PAYLOAD;
    std::string_view type, token, storage, meta, date;
    signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                        {"x-kvy-security-token", &token},
                                        {"x-kvy-storage-class", &storage},
                                        {"x-kvy-meta-hash-crc32ecma", &meta},
                                        {"Date", nullptr},
                                        {"X-Kvy-Date", &date},
                                        {"X-Kvy-Content-Sha256", nullptr}});
    const auto bucket = request->getBucket();
    const auto object = request->getObject();
    const auto region = request->getRegion();
    const auto service = request->getService();
    const auto& credentials = request->getAuthCredentials();
    thread_local std::string canonicalRoom;
    Writer canonical(canonicalRoom, 1024);
    canonical.put("PUT\n/").put(*bucket).put('/').put(*object).put("\n\ncontent-type:").put(type);
    canonical.put("\nx-kvy-content-sha256:UNSIGNED-PAYLOAD\nx-kvy-date:").put(date);
    canonical.put("\nx-kvy-meta-hash-crc32ecma:").put(meta).put("\nx-kvy-security-token:").put(token);
    canonical.put("\nx-kvy-storage-class:").put(storage).put("\n\n\nUNSIGNED-PAYLOAD");
    unsigned char digest[32];
    signer_floor::digests().sha256(canonical.view(), digest);
    const std::string_view stamp = signer_floor::v4Stamp(time);
    const std::string_view day = stamp.substr(0, 8);
    auto toSign = std::make_shared<std::string>();
    signer_floor::fill(*toSign, 160 + region->size() + service->size(), [&](char* p) {
        using signer_floor::put;
        p = put(p, "KVY4-HMAC-SHA256\n");
        p = put(p, stamp);
        *p++ = '\n';
        p = put(p, day);
        *p++ = '/';
        p = put(p, *region);
        *p++ = '/';
        p = put(p, *service);
        p = put(p, "/tavlon_v4_request\n");
        return signer_floor::putHex(p, digest, 32);
    });
    const std::string& key = floorKey.check(*credentials->accessKeySecret, day, *region, *service);
    unsigned char mac[32];
    signer_floor::digests().hmacSha256(key, *toSign, mac);
    auto authorization = std::make_shared<std::string>();
    signer_floor::fill(*authorization, 192 + credentials->accessKeyId->size() + region->size() + service->size(),
                       [&](char* p) {
                           using signer_floor::put;
                           p = put(p, "KVY4-HMAC-SHA256 Credential=");
                           p = put(p, *credentials->accessKeyId);
                           *p++ = '/';
                           p = put(p, std::string_view(toSign->data() + 34, toSign->size() - 34 - 65));  // the scope
                           p = put(p, ",Signature=");
                           return signer_floor::putHex(p, mac, 32);
                       });
    request->getSigningContext()->stringToSign = std::move(toSign);
    headers[*KVY_AUTHORIZATION] = std::move(authorization);
}

// The S3 V4 signature of the benchmark's request (an empty body): the length and content
// hash headers set (the length of an empty body as one shared text, which no signer writes),
// the signed headers read in one pass, the canonical request with the host and the signed
// names written in the request's known order, two digests, the string to sign and the
// signed names into the signing context and the Authorization set.
void s3V4Floor(const std::shared_ptr<WdcObjectHttpRequest>& request, const FloorKey& floorKey, int64_t time) {
    static const auto kZero = objStr("0");
    auto& headers = request->getHeaders();
    headers[*S3_CONTENT_LENGTH] = kZero;
    headers[*S3_CONTENT_SHA256] = S3_EMPTY_PAYLOAD;
    std::string_view type, token, storage, meta, date, amzDate;
    signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                        {"X-Amz-Security-Token", &token},
                                        {"x-amz-storage-class", &storage},
                                        {"x-amz-meta-hash-crc32ecma", &meta},
                                        {"Date", &date},
                                        {"X-Amz-Date", &amzDate},
                                        {"X-Amz-Content-Sha256", nullptr},
                                        {"Content-Length", nullptr}});
    const auto bucket = request->getBucket();
    const auto object = request->getObject();
    const auto host = request->getHost();
    const auto region = request->getRegion();
    const auto service = request->getService();
    const auto& credentials = request->getAuthCredentials();
    static constexpr std::string_view kNames =
        "content-length;content-type;date;host;x-amz-content-sha256;x-amz-date;x-amz-meta-hash-crc32ecma;"
        "x-amz-security-token;x-amz-storage-class";
    thread_local std::string canonicalRoom;
    Writer canonical(canonicalRoom, 1024);
    canonical.put("PUT\n/").put(*bucket).put('/').put(*object).put("\n\ncontent-length:0\ncontent-type:").put(type);
    canonical.put("\ndate:").put(date).put("\nhost:").put(*host).put("\nx-amz-content-sha256:").put(*S3_EMPTY_PAYLOAD);
    canonical.put("\nx-amz-date:").put(amzDate).put("\nx-amz-meta-hash-crc32ecma:").put(meta);
    canonical.put("\nx-amz-security-token:").put(token).put("\nx-amz-storage-class:").put(storage).put("\n\n");
    canonical.put(kNames).put('\n').put(*S3_EMPTY_PAYLOAD);
    unsigned char digest[32];
    signer_floor::digests().sha256(canonical.view(), digest);
    const std::string_view stamp = signer_floor::v4Stamp(time);
    const std::string_view day = stamp.substr(0, 8);
    auto toSign = std::make_shared<std::string>();
    size_t scopeSize = 0;
    signer_floor::fill(*toSign, 160 + region->size() + service->size(), [&](char* p) {
        using signer_floor::put;
        p = put(p, "AWS4-HMAC-SHA256\n");
        p = put(p, stamp);
        *p++ = '\n';
        char* const scope = p;
        p = put(p, day);
        *p++ = '/';
        p = put(p, *region);
        *p++ = '/';
        p = put(p, *service);
        p = put(p, "/aws4_request");
        scopeSize = static_cast<size_t>(p - scope);
        *p++ = '\n';
        return signer_floor::putHex(p, digest, 32);
    });
    const std::string& key = floorKey.check(*credentials->accessKeySecret, day, *region, *service);
    unsigned char mac[32];
    signer_floor::digests().hmacSha256(key, *toSign, mac);
    auto signedNames = std::make_shared<std::string>(kNames);
    auto authorization = std::make_shared<std::string>();
    signer_floor::fill(*authorization, 128 + credentials->accessKeyId->size() + scopeSize + kNames.size(),
                       [&](char* p) {
                           using signer_floor::put;
                           p = put(p, "AWS4-HMAC-SHA256 Credential=");
                           p = put(p, *credentials->accessKeyId);
                           *p++ = '/';
                           p = put(p, std::string_view(toSign->data() + 34, scopeSize));
                           p = put(p, ", SignedHeaders=");
                           p = put(p, kNames);
                           p = put(p, ", Signature=");
                           return signer_floor::putHex(p, mac, 32);
                       });
    const auto& context = request->getSigningContext();
    context->stringToSign = std::move(toSign);
    context->signedHeaders = std::move(signedNames);
    headers[*S3_AUTHORIZATION] = std::move(authorization);
}

// The Kvy V1 (kvy) or S3 V2 signature of the benchmark's request: the fields and the
// dialect's headers read in one pass, the string to sign written in the request's known order
// into the text the signing context keeps, one MAC, its Base64 in the Authorization set.
void hmacSha1Floor(const std::shared_ptr<WdcObjectHttpRequest>& request, bool kvy) {
    auto& headers = request->getHeaders();
    std::string_view type, token, storage, meta, date, dialectDate;
    if (kvy) {
        signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                            {"x-kvy-security-token", &token},
                                            {"x-kvy-storage-class", &storage},
                                            {"x-kvy-meta-hash-crc32ecma", &meta},
                                            {"Date", &date},
                                            {"X-Kvy-Date", nullptr}});
    } else {
        signer_floor::readHeaders(headers, {{"Content-Type", &type},
                                            {"X-Amz-Security-Token", &token},
                                            {"x-amz-storage-class", &storage},
                                            {"x-amz-meta-hash-crc32ecma", &meta},
                                            {"Date", nullptr},
                                            {"X-Amz-Date", &dialectDate}});
    }
    const auto bucket = request->getBucket();
    const auto object = request->getObject();
    const auto& credentials = request->getAuthCredentials();
    auto toSign = std::make_shared<std::string>();
    signer_floor::fill(*toSign, 256 + bucket->size() + object->size(), [&](char* p) {
        using signer_floor::put;
        p = put(p, "PUT\n\n");
        p = put(p, type);
        *p++ = '\n';
        if (kvy) {
            // Kvy V1 signs the exact "x-kvy-" names: X-Kvy-Date is not one of them.
            p = put(p, date);
            p = put(p, "\nx-kvy-meta-hash-crc32ecma:");
        } else {
            // x-amz-date dates the request: the Date line stays empty.
            p = put(p, "\nx-amz-date:");
            p = put(p, dialectDate);
            p = put(p, "\nx-amz-meta-hash-crc32ecma:");
        }
        p = put(p, meta);
        p = put(p, kvy ? "\nx-kvy-security-token:" : "\nx-amz-security-token:");
        p = put(p, token);
        p = put(p, kvy ? "\nx-kvy-storage-class:" : "\nx-amz-storage-class:");
        p = put(p, storage);
        p = put(p, "\n/");
        p = put(p, *bucket);
        *p++ = '/';
        return put(p, *object);
    });
    unsigned char mac[20];
    signer_floor::digests().hmacSha1(*credentials->accessKeySecret, *toSign, mac);
    auto authorization = std::make_shared<std::string>();
    authorization->reserve(40 + credentials->accessKeyId->size());
    authorization->append(kvy ? "KVY " : "AWS ").append(*credentials->accessKeyId).push_back(':');
    signer_floor::appendBase64(*authorization, mac, 20);
    request->getSigningContext()->stringToSign = std::move(toSign);
    headers[*S3_AUTHORIZATION] = std::move(authorization);
}

// The Authorization of a freshly made request signed by `sign`.
template <typename Sign>
std::string authorizationOf(WdcObjectType dialect, Sign sign) {
    auto request = objRequest(dialect);
    sign(request);
    return *request->getHeaders().at(*S3_AUTHORIZATION);
}

void BM_KvySignV4Floor(benchmark::State& state) {
    auto query = objStr("");
    const FloorKey key = floorKeyOf(true);
    signer_floor::requireSame(
        "Kvy V4",
        authorizationOf(WDC_OBJECT_TYPE_KVY, [&](const auto& request) { kvyV4Floor(request, key, kObjTime); }),
        authorizationOf(WDC_OBJECT_TYPE_KVY, [&](const auto& request) {
            WdcTavlonSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
        }));
    signFreshRequests(state, WDC_OBJECT_TYPE_KVY, [&key](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        kvyV4Floor(request, key, kObjTime);
    });
}

void BM_S3SignV4Floor(benchmark::State& state) {
    auto query = objStr("");
    const FloorKey key = floorKeyOf(false);
    signer_floor::requireSame(
        "S3 V4", authorizationOf(WDC_OBJECT_TYPE_S3, [&](const auto& request) { s3V4Floor(request, key, kObjTime); }),
        authorizationOf(WDC_OBJECT_TYPE_S3, [&](const auto& request) {
            WdcAwsSignerV4::setAuthorizeHeader(request, query, kObjTime, false);
        }));
    signFreshRequests(state, WDC_OBJECT_TYPE_S3, [&key](const std::shared_ptr<WdcObjectHttpRequest>& request) {
        s3V4Floor(request, key, kObjTime);
    });
}

void BM_KvySignV1Floor(benchmark::State& state) {
    auto sub = objStr("");
    signer_floor::requireSame(
        "Kvy V1", authorizationOf(WDC_OBJECT_TYPE_KVY, [](const auto& request) { hmacSha1Floor(request, true); }),
        authorizationOf(WDC_OBJECT_TYPE_KVY,
                        [&](const auto& request) { WdcTavlonSignerV1::setAuthorizeHeader(request, sub); }));
    signFreshRequests(state, WDC_OBJECT_TYPE_KVY,
                      [](const std::shared_ptr<WdcObjectHttpRequest>& request) { hmacSha1Floor(request, true); });
}

void BM_S3SignV2Floor(benchmark::State& state) {
    auto sub = objStr("");
    signer_floor::requireSame(
        "S3 V2", authorizationOf(WDC_OBJECT_TYPE_S3, [](const auto& request) { hmacSha1Floor(request, false); }),
        authorizationOf(WDC_OBJECT_TYPE_S3,
                        [&](const auto& request) { WdcAwsSignerV2::setAuthorizeHeader(request, sub); }));
    signFreshRequests(state, WDC_OBJECT_TYPE_S3,
                      [](const std::shared_ptr<WdcObjectHttpRequest>& request) { hmacSha1Floor(request, false); });
}

}  // namespace

BENCHMARK(BM_KvySignV4);
BENCHMARK(BM_KvySignV4Fresh);
BENCHMARK(BM_KvySignV4Floor);
BENCHMARK(BM_RawKvyV4RequestDigests);
BENCHMARK(BM_S3SignV4);
BENCHMARK(BM_S3SignV4Fresh);
BENCHMARK(BM_S3SignV4Floor);
BENCHMARK(BM_RawS3V4RequestDigests);
BENCHMARK(BM_RawV4Digests);
BENCHMARK(BM_RawV4RequestDigests);
BENCHMARK(BM_KvySignV1);
BENCHMARK(BM_KvySignV1Fresh);
BENCHMARK(BM_KvySignV1Floor);
BENCHMARK(BM_RawKvyV1Mac);
BENCHMARK(BM_S3SignV2);
BENCHMARK(BM_S3SignV2Fresh);
BENCHMARK(BM_S3SignV2Floor);
BENCHMARK(BM_RawS3V2Mac);
BENCHMARK(BM_RawHmacSha1);
BENCHMARK(BM_RawHmacSha1ByMac);
BENCHMARK(BM_HmacSha256Helper);
BENCHMARK(BM_Sha256HexHelper);
