// The store repository's hit path: getStore for identities that are already cached, from
// one and from several threads. Reference: a bare shared_mutex-guarded hash map lookup,
// the least a thread-safe cache of stores can cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreRepository.h"

namespace {

class BenchConfig : public WdoStoreConfig {
public:
    explicit BenchConfig(const std::string& key) { setCacheKey(std::make_shared<std::string>(key)); }
    const char* type() override { return "BenchStore"; }
};

struct BenchRepository {
    std::shared_ptr<WdoStoreRepository> repository = std::make_shared<WdoStoreRepository>();
    std::vector<std::shared_ptr<WdoStoreConfig>> configs;

    BenchRepository() {
        repository->registerIdentityFunc(
            "BenchStore", [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
                return "TYPE:BenchStore." + *config->getCacheKey();
            });
        repository->registerCreateFunc("BenchStore",
                                       [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) {
                                           return std::make_shared<WdoStore>();
                                       });
        for (int i = 0; i < 10; ++i) {
            configs.push_back(std::make_shared<BenchConfig>("bucket-" + std::to_string(i)));
            repository->getStore(std::make_shared<WdoHandleCtx>(), configs.back());
        }
    }
};

BenchRepository& benchRepository() {
    static BenchRepository repository;
    return repository;
}

void BM_GetStoreHit(benchmark::State& state) {
    auto& bench = benchRepository();
    auto ctx = std::make_shared<WdoHandleCtx>();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        auto store = bench.repository->getStore(ctx, bench.configs[i++ % bench.configs.size()]);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStoreHit)->Threads(1)->Threads(8)->UseRealTime();

// The same hit with an identity function that builds no string on the heap (short keys):
// what the repository itself costs, apart from the kind's identity function.
class ShortConfig : public WdoStoreConfig {
public:
    explicit ShortConfig(int i) : key_("s" + std::to_string(i)) {}
    const char* type() override { return "ShortStore"; }
    std::string key_;
};

void BM_GetStoreHitShortIdentity(benchmark::State& state) {
    static struct Short {
        std::shared_ptr<WdoStoreRepository> repository = std::make_shared<WdoStoreRepository>();
        std::vector<std::shared_ptr<WdoStoreConfig>> configs;
        Short() {
            repository->registerIdentityFunc(
                "ShortStore", [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
                    return static_cast<ShortConfig&>(*config).key_;
                });
            repository->registerCreateFunc("ShortStore",
                                           [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) {
                                               return std::make_shared<WdoStore>();
                                           });
            for (int i = 0; i < 10; ++i) {
                configs.push_back(std::make_shared<ShortConfig>(i));
                repository->getStore(std::make_shared<WdoHandleCtx>(), configs.back());
            }
        }
    } bench;
    auto ctx = std::make_shared<WdoHandleCtx>();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        auto store = bench.repository->getStore(ctx, bench.configs[i++ % bench.configs.size()]);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStoreHitShortIdentity)->Threads(1)->Threads(8)->UseRealTime();

struct ReferenceMap {
    std::shared_mutex lock;
    std::unordered_map<std::string, std::shared_ptr<WdoStore>> stores;
    std::vector<std::string> keys;

    ReferenceMap() {
        for (int i = 0; i < 10; ++i) {
            keys.push_back("TYPE:BenchStore.bucket-" + std::to_string(i));
            stores[keys.back()] = std::make_shared<WdoStore>();
        }
    }
};

void BM_ReferenceSharedMutexMap(benchmark::State& state) {
    static ReferenceMap reference;
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        std::shared_ptr<WdoStore> store;
        {
            std::shared_lock<std::shared_mutex> guard(reference.lock);
            store = reference.stores.find(reference.keys[i++ % reference.keys.size()])->second;
        }
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceSharedMutexMap)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
