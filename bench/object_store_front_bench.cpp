// The object store's identity: WdcStoreSystem::identify (which builds the cache key: the
// option hash over every key and value) against the number of settings, next to the
// bare cost of touching the same bytes once (a copy into one buffer and std::hash over
// it). identify runs on every store look-up, so it is paid per stream open.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"

namespace {

std::shared_ptr<WdcStoreConfig> benchConfig(int64_t keys) {
    auto config = std::make_shared<WdcStoreConfig>();
    config->storeUri = std::make_shared<std::string>("kvy://bench-bucket/");
    config->loginUser =
        std::make_shared<WdoLoginUser>(std::make_shared<std::string>("alice"), std::make_shared<std::string>("TOKEN"),
                                       std::make_shared<std::string>("token-value"));
    for (int64_t i = 0; i < keys; ++i) {
        config->setString("fs.kvy.bucket.bench-bucket.setting.number." + std::to_string(i),
                          "value-of-setting-" + std::to_string(i));
    }
    return config;
}

void BM_Identify(benchmark::State& state) {
    auto config = benchConfig(state.range(0));
    auto ctx = std::make_shared<WdoHandleCtx>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WdcStoreSystem::identify(ctx, config));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CacheKey(benchmark::State& state) {
    auto config = benchConfig(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(config->getCacheKey());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reference: the settings' bytes copied once into a buffer and hashed with std::hash.
void BM_ReferenceCopyAndHashSameBytes(benchmark::State& state) {
    auto config = benchConfig(state.range(0));
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        for (const auto& [key, value] : config->getAll()) {
            buffer += key;
            buffer += value;
        }
        benchmark::DoNotOptimize(std::hash<std::string>{}(buffer));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Identify)->Arg(0)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_CacheKey)->Arg(0)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_ReferenceCopyAndHashSameBytes)->Arg(0)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace
