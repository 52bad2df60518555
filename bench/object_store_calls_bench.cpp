// Object calls through the object store against their bare references, on the loopback
// object-store emulator:
//  - HeadObject through the store (options, perform, signing, one exchange) next to a
//    bare libcurl HEAD of the same object on a kept connection (unsigned: the emulator
//    answers it 403 after the same request parsing, so both pay one round trip);
//  - getFileStatus of a file through the meta table (the frame, the path status and one
//    GetObjectMeta or HEAD exchange) next to the same bare HEAD;
//  - the requests a path status sends per path form (root, file, marker, implicit
//    directory, missing path), counted by the emulator's journal;
//  - an 8 MiB object read by the get inner call into a caller buffer next to memcpy of
//    8 MiB (the bandwidth floor of moving the bytes once).
#include <curl/curl.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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

void BM_HeadObjectThroughPerform(benchmark::State& state) {
    auto& b = benchStore();
    auto objects = b.store->getObjectOperation();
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
}

void BM_ReferenceRawCurlHead(benchmark::State& state) {
    auto& b = benchStore();
    const std::string url = "http://" + b.emulator.endpoint() + "/test-bucket/bench/small";
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
    for (auto _ : state) {
        if (curl_easy_perform(handle) != CURLE_OK) state.SkipWithError("curl failed");
    }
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
    for (auto _ : state) {
        if (!fileStatus(b, "/bench/small", extended)) state.SkipWithError("status failed");
    }
}

// Requests per status of each path form (0 root, 1 file, 2 marker, 3 implicit directory,
// 4 missing), as the emulator received them; the time includes reading its journal.
void BM_GetFileStatusRequestsPerForm(benchmark::State& state) {
    auto& b = benchStore();
    static const char* const kForms[] = {"/", "/bench/small", "/bench/dir", "/bench/implicit", "/bench/missing"};
    const auto form = static_cast<size_t>(state.range(0));
    size_t requests = 0;
    for (auto _ : state) {
        if (!b.emulator.reset()) state.SkipWithError("emulator reset failed");
        if (!fileStatus(b, kForms[form], false, form == 4)) state.SkipWithError("status failed");
        requests += b.emulator.journal().size();
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.SetLabel(kForms[form]);
}

void BM_GetObject8MiBIntoBuffer(benchmark::State& state) {
    auto& b = benchStore();
    std::vector<char> memory(kBigObject);
    for (auto _ : state) {
        WdcGetObjectInnerCall call(b.options);
        call.setBucket(benchText("test-bucket"));
        call.setObject(benchText("bench/big"));
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk()) state.SkipWithError("get failed");
    }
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

BENCHMARK(BM_HeadObjectThroughPerform)->UseRealTime();
BENCHMARK(BM_ReferenceRawCurlHead)->UseRealTime();
BENCHMARK(BM_GetFileStatusOfAFile)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_GetFileStatusRequestsPerForm)->DenseRange(0, 4)->Iterations(20)->UseRealTime();
BENCHMARK(BM_GetObject8MiBIntoBuffer)->UseRealTime();
BENCHMARK(BM_ReferenceMemcpy8MiB);

}  // namespace
