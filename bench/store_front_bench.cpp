// The file-system store's per-request path: building a request's namespace options with
// their per-request-type time-out and the client cache key, and one configuration read
// through the five lookup forms. Reference: one std::unordered_map lookup of a short key.
// The options are built with and without asking for their cache key: the difference is what
// the key costs a request (every request asks the client repository for its client by it).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wirax-store/core/WdoLoginUser.h"

namespace {

std::shared_ptr<WfsStoreSystem> benchStore() {
    static std::shared_ptr<WfsStoreSystem> store = [] {
        // The store's data side is an object store: its kind must be registered.
        WfsBuiltinKinds::registerAll();
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = std::make_shared<std::string>("kvy://bucket1.127.0.0.1:9/");
        config->loginUser = std::make_shared<WdoLoginUser>(std::make_shared<std::string>("alice"));
        config->setString("fs.kvy.accessKeyId", "ak");
        config->setString("fs.kvy.accessKeySecret", "sk");
        config->setString("fs.kvy.tmp.data.cleaner.enable", "false");
        config->setString("fs.kvy.getFileInfo.timeout", "5000");
        for (int i = 0; i < 40; ++i) config->setString("fs.wdo.extra.key." + std::to_string(i), "v");
        auto s = std::make_shared<WfsStoreSystem>(config, config->storeUri);
        auto ctx = s->createWfsStoreHandleCtx(nullptr);
        s->init(ctx, config->loginUser);
        if (!ctx->isOk()) std::abort();
        return s;
    }();
    return store;
}

void BM_PerRequestOptions(benchmark::State& state) {
    auto context = benchStore()->getWfsStoreContext();
    const auto type = std::make_shared<std::string>("getFileInfo");
    for (auto _ : state) {
        auto options = context->getWfsHttpOptions(nullptr, false);
        context->resetTimeout(options, type);
        auto key = options->getCacheKey();
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_PerRequestOptions);

void BM_PerRequestOptionsWithoutKey(benchmark::State& state) {
    auto context = benchStore()->getWfsStoreContext();
    const auto type = std::make_shared<std::string>("getFileInfo");
    for (auto _ : state) {
        auto options = context->getWfsHttpOptions(nullptr, false);
        context->resetTimeout(options, type);
        benchmark::DoNotOptimize(options);
    }
}
BENCHMARK(BM_PerRequestOptionsWithoutKey);

void BM_ConfigLookup(benchmark::State& state) {
    auto config = benchStore()->getWfsStoreContext()->getConfig();
    for (auto _ : state) {
        auto value = config->getInt32("retry.count", 5);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ConfigLookup);

void BM_ReferenceUnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<std::string, std::string> map;
    for (int i = 0; i < 50; ++i) map["fs.wdo.extra.key." + std::to_string(i)] = "v";
    map["retry.count"] = "5";
    const std::string key = "retry.count";
    for (auto _ : state) {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_ReferenceUnorderedMapLookup);

}  // namespace
