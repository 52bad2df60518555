// Object calls through the object store against their bare references, on the loopback
// object-store emulator:
//  - HeadObject through the store (options, perform, signing, one exchange) next to a
//    libcurl HEAD of the same object on a kept connection, V4-signed per request (signing
//    key kept for its day, as the store keeps it), so the emulator checks the signature and
//    answers 200 for both;
//  - getFileStatus of a file through the meta table (the frame, the path status and one
//    GetObjectMeta or HEAD exchange) next to the same signed HEAD, and next to libcurl
//    replaying the very request getFileStatus sends (its target, ?objectMeta included, and
//    all its headers, as the emulator's journal recorded them), dated and V4-signed per
//    request as the store signs it (goal: within 1.1x of that one in process CPU);
//  - the requests a path status sends per path form (root, file, marker, implicit
//    directory, missing path), counted by the emulator's journal;
//  - an 8 MiB object read by the get inner call into a caller buffer next to libcurl
//    reading it into a caller buffer, and next to memcpy of 8 MiB (the bandwidth floor).
// CPU is the process's (the event-loop threads work for the caller), and every case
// reports the context switches of the whole process per call.
#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/efficient_digests.h"
#include "bench/kvy_v4_replay.h"
#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpOptions.h"
#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoHeadObjectCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"
#include "wirax-store/core/http/WdoHttpClient.h"
#include "wirax-store/core/http/WdoHttpClientService.h"

namespace {

constexpr size_t kBigObject = 8u << 20;

std::shared_ptr<std::string> benchText(const std::string& text) { return std::make_shared<std::string>(text); }

struct BenchStore {
    wirax::testing::EmulatorProcess emulator{"object_store.py"};
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdcObjectHttpOptions> options;

    BenchStore() {
        if (!emulator.start().empty()) std::abort();
        WdcBuiltinKinds::registerAll();
        auto config = std::make_shared<WdcStoreConfig>();
        config->storeUri = benchText("kvy://test-bucket/");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.endpoint", emulator.endpoint()},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.accessKeyId", "test-ak"},
                                                                     {"fs.wdo.accessKeySecret", "test-sk"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"}}) {
            config->setString(k, v);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        store = WdoStoreService::getInstance()->getRepository()->getStore(ctx, config);
        if (!store) std::abort();
        options = std::make_shared<WdcObjectHttpOptions>();
        options->setEndpoint(benchText(emulator.endpoint()));
        options->setSecondLevelDomain(true);
        options->setCredentialProviderOptions(
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(benchText("test-ak"), benchText("test-sk")));
        put("bench/small", std::string(16, 's'));
        put("bench/big", std::string(kBigObject, 'b'));
        put("bench/dir/", "");
        put("bench/implicit/child", "c");
    }

    void put(const std::string& key, const std::string& body) {
        auto r = std::make_shared<WdcObjectHttpRequest>();
        r->setMethod(PUT);
        r->setObjectType(options->getObjectType());
        r->setOperation(WDC_OP_PUT_OBJECT);
        WdcObjectHttpBaseCall(options).initRequestWithOptions(r);
        r->setBucket(benchText("test-bucket"));
        r->setObject(benchText(key));
        r->setBody(benchText(body));
        auto ctx = std::make_shared<WdoHandleCtx>();
        auto client = WdoStoreCore::getInstance().getHttpClientService()->getHttpClient(ctx, options);
        auto response = std::make_shared<WdcObjectHttpResponse>();
        if (!client) std::abort();
        client->sendRequest(r, response);
        if (response->getStatus()->code != 0) std::abort();
    }
};

BenchStore& benchStore() {
    static BenchStore store;
    return store;
}

// Voluntary and involuntary context switches of the whole process, reported per call.
class SwitchCount {
public:
    SwitchCount() : start(now()) {}
    void report(benchmark::State& state) const {
        state.counters["switches_per_call"] =
            benchmark::Counter(static_cast<double>(now() - start), benchmark::Counter::kAvgIterations);
    }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_nvcsw + usage.ru_nivcsw;
    }
    long start;
};

void BM_HeadObjectThroughPerform(benchmark::State& state) {
    auto& b = benchStore();
    auto objects = b.store->getObjectOperation();
    SwitchCount switches;
    for (auto _ : state) {
        auto ctx = b.store->createStoreHandleCtx(nullptr);
        auto options = objects->headObjectOptions(ctx);
        options->bucket = benchText("test-bucket");
        options->key = benchText("bench/small");
        auto call = objects->headObjectCall(ctx, options);
        b.store->perform(ctx, call);
        if (!ctx->isOk()) state.SkipWithError("head failed");
        benchmark::DoNotOptimize(call->result);
    }
    switches.report(state);
}

std::string hex(const unsigned char* bytes, size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

// Signs a HEAD of one object the way the store's V4 signer does: the key chain made once per
// day, the canonical request digested and MAC'd per request.
class ReferenceV4Signer {
public:
    std::string authorization(const std::string& path, const std::string& stamp, const std::string& method = "HEAD") {
        const std::string day = stamp.substr(0, 8);
        if (day != keyDay) {
            std::string key = "tavlon_v4test-sk";
            unsigned char out[EVP_MAX_MD_SIZE];
            for (const char* part : {day.c_str(), "cn-test", "kvy", "tavlon_v4_request"}) {
                digests.hmacSha256(key, part, out);
                key.assign(reinterpret_cast<const char*>(out), 32);
            }
            signingKey = key;
            keyDay = day;
        }
        const std::string canonical = method + "\n" + path + "\n\nx-kvy-date:" + stamp + "\n\n\nUNSIGNED-PAYLOAD";
        unsigned char digest[32];
        digests.sha256(canonical, digest);
        const std::string scope = day + "/cn-test/kvy/tavlon_v4_request";
        const std::string toSign = "KVY4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + hex(digest, 32);
        unsigned char mac[32];
        digests.hmacSha256(signingKey, toSign, mac);
        return "Authorization: KVY4-HMAC-SHA256 Credential=test-ak/" + scope + ",Signature=" + hex(mac, 32);
    }

private:
    EfficientDigests digests;
    std::string keyDay;
    std::string signingKey;
};

void BM_ReferenceSignedCurlHead(benchmark::State& state) {
    auto& b = benchStore();
    const std::string path = "/test-bucket/bench/small";
    const std::string url = "http://" + b.emulator.endpoint() + path;
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    ReferenceV4Signer signer;
    SwitchCount switches;
    for (auto _ : state) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
        curl_slist* headers = curl_slist_append(nullptr, (std::string("X-Kvy-Date: ") + stamp).c_str());
        headers = curl_slist_append(headers, signer.authorization(path, stamp).c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        long code = 0;
        if (curl_easy_perform(handle) != CURLE_OK ||
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200) {
            state.SkipWithError("signed curl HEAD was not answered 200");
        }
        curl_slist_free_all(headers);
    }
    switches.report(state);
    curl_easy_cleanup(handle);
}

// One getFileStatus through the meta table; true when it succeeded or, for `missing`, when
// it found nothing.
bool fileStatus(BenchStore& b, const std::string& path, bool extended, bool missing = false) {
    auto meta = b.store->getMetaOperation();
    auto ctx = b.store->createStoreHandleCtx(nullptr);
    auto options = meta->getFileStatusOptions(ctx);
    options->path = benchText("kvy://test-bucket" + path);
    options->extended = extended;
    auto call = meta->getFileStatusCall(ctx, options);
    b.store->perform(ctx, call);
    benchmark::DoNotOptimize(call->result);
    return missing ? ctx->getStatus()->code == 3001 : ctx->isOk();
}

void BM_GetFileStatusOfAFile(benchmark::State& state) {
    auto& b = benchStore();
    const bool extended = state.range(0) != 0;
    SwitchCount switches;
    for (auto _ : state) {
        if (!fileStatus(b, "/bench/small", extended)) state.SkipWithError("status failed");
    }
    switches.report(state);
}

// The request getFileStatus of /bench/small sends (one exchange), as the emulator received
// it: the reference replays exactly it.
wirax::testing::JournalEntry fileStatusRequest(BenchStore& b, bool extended) {
    const uint64_t mark = b.emulator.journal().mark();
    if (!fileStatus(b, "/bench/small", extended)) return {};
    const auto sent = b.emulator.journal().after(mark);
    return sent.size() == 1 ? sent[0] : wirax::testing::JournalEntry{};
}

// The same request as getFileStatus sends (target, query and headers), replayed by libcurl
// on a kept connection, dated and V4-signed per request as the store signs it.
void BM_ReferenceCurlFileStatusRequest(benchmark::State& state) {
    auto& b = benchStore();
    const auto captured = fileStatusRequest(b, state.range(0) != 0);
    if (captured.method.empty()) return state.SkipWithError("getFileStatus did not send exactly one request");
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    KvyV4Replay replay("test-bucket", "test-ak", "test-sk", "cn-test");
    SwitchCount switches;
    for (auto _ : state) {
        if (replay.send(handle, b.emulator.port(), captured) != 200) {
            state.SkipWithError("the replayed request was not answered 200");
            break;
        }
    }
    switches.report(state);
    curl_easy_cleanup(handle);
    state.SetLabel(captured.method + " " + captured.path);
}

// Requests per status of each path form (0 root, 1 file, 2 marker, 3 implicit directory,
// 4 missing), as the emulator received them; the time includes reading its journal.
void BM_GetFileStatusRequestsPerForm(benchmark::State& state) {
    auto& b = benchStore();
    static const char* const kForms[] = {"/", "/bench/small", "/bench/dir", "/bench/implicit", "/bench/missing"};
    const auto form = static_cast<size_t>(state.range(0));
    size_t requests = 0;
    for (auto _ : state) {
        const uint64_t mark = b.emulator.journal().mark();
        if (!fileStatus(b, kForms[form], false, form == 4)) state.SkipWithError("status failed");
        requests += b.emulator.journal().mark() - mark;
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.SetLabel(kForms[form]);
}

void BM_GetObject8MiBIntoBuffer(benchmark::State& state) {
    auto& b = benchStore();
    std::vector<char> memory(kBigObject);
    SwitchCount switches;
    for (auto _ : state) {
        WdcGetObjectInnerCall call(b.options);
        call.setBucket(benchText("test-bucket"));
        call.setObject(benchText("bench/big"));
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk()) state.SkipWithError("get failed");
    }
    switches.report(state);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigObject));
}

struct CurlBuffer {
    char* data;
    size_t size;
    size_t used = 0;
};

size_t curlIntoBuffer(char* data, size_t size, size_t n, void* user) {
    auto* buffer = static_cast<CurlBuffer*>(user);
    const size_t length = size * n;
    if (buffer->used + length > buffer->size) return 0;
    std::memcpy(buffer->data + buffer->used, data, length);
    buffer->used += length;
    return length;
}

// The network reference of the read: libcurl on a kept connection into a caller buffer,
// V4-signed like the store's GET (the emulator checks the signature of a GET as of a HEAD,
// so the reference signs it too, with the method in the canonical request).
void BM_ReferenceSignedCurlGet8MiB(benchmark::State& state) {
    auto& b = benchStore();
    const std::string path = "/test-bucket/bench/big";
    const std::string url = "http://" + b.emulator.endpoint() + path;
    std::vector<char> memory(kBigObject);
    CurlBuffer sink{memory.data(), memory.size()};
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, curlIntoBuffer);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    ReferenceV4Signer signer;
    SwitchCount switches;
    for (auto _ : state) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
        std::string authorization = signer.authorization(path, stamp, "GET");
        curl_slist* headers = curl_slist_append(nullptr, (std::string("X-Kvy-Date: ") + stamp).c_str());
        headers = curl_slist_append(headers, authorization.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        sink.used = 0;
        long code = 0;
        if (curl_easy_perform(handle) != CURLE_OK ||
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200 ||
            sink.used != kBigObject) {
            state.SkipWithError("signed curl GET failed");
        }
        curl_slist_free_all(headers);
    }
    switches.report(state);
    curl_easy_cleanup(handle);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigObject));
}

void BM_ReferenceMemcpy8MiB(benchmark::State& state) {
    std::vector<char> from(kBigObject, 'b');
    std::vector<char> to(kBigObject);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBigObject);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBigObject));
}

// First, while the emulator's journal (kept to its last 10000 requests) still holds every one.
BENCHMARK(BM_GetFileStatusRequestsPerForm)->DenseRange(0, 4)->Iterations(20)->UseRealTime();
BENCHMARK(BM_HeadObjectThroughPerform)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReferenceSignedCurlHead)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_GetFileStatusOfAFile)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReferenceCurlFileStatusRequest)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_GetObject8MiBIntoBuffer)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReferenceSignedCurlGet8MiB)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ReferenceMemcpy8MiB)->MeasureProcessCPUTime();

}  // namespace
