// The store repository's hit path: getStore for identities that are already cached, from
// one and from several threads. Reference: a bare shared_mutex-guarded hash map lookup,
// the least a thread-safe cache of stores can cost, over the same 10 identity texts as
// std::string keys. Also: the hit with the file-system store's own identity function (a
// configuration of 44 options), and a request that brings a new configuration object
// (identified anew: the identity kept in a configuration cannot serve it).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreRepository.h"

namespace {

class BenchConfig : public WdoStoreConfig {
public:
    explicit BenchConfig(const std::string& key) { setCacheKey(std::make_shared<std::string>(key)); }
    const char* type() override { return "BenchStore"; }
};

// The same hit with an identity function that builds no string on the heap (short keys).
class ShortConfig : public WdoStoreConfig {
public:
    explicit ShortConfig(int i) : key_("s" + std::to_string(i)) {}
    const char* type() override { return "ShortStore"; }
    std::string key_;
};

// The file-system store's identity function over a file-system configuration.
class FsBenchConfig : public WfsStoreConfig {
public:
    explicit FsBenchConfig(int i) {
        storeUri = std::make_shared<std::string>("kvy://bucket-" + std::to_string(i) + ".host:9/");
        loginUser = std::make_shared<WdoLoginUser>(std::make_shared<std::string>("alice"));
        setString("fs.kvy.accessKeyId", "ak");
        setString("fs.kvy.accessKeySecret", "sk");
        setString("fs.kvy.getFileInfo.timeout", "5000");
        for (int k = 0; k < 41; ++k) setString("fs.wdo.extra.key." + std::to_string(k), "v");
    }
    const char* type() override { return "FsBenchStore"; }
};

// A repository with one kind (bare stores, no service behind them) and the 10
// configurations of its cached stores.
struct BenchRepository {
    std::shared_ptr<WdoStoreRepository> repository = std::make_shared<WdoStoreRepository>();
    std::vector<std::shared_ptr<WdoStoreConfig>> configs;

    BenchRepository(const char* kind, WdoStoreRepository::IdentityFunc identify,
                    const std::function<std::shared_ptr<WdoStoreConfig>(int)>& makeConfig) {
        repository->registerIdentityFunc(kind, std::move(identify));
        repository->registerCreateFunc(kind, [](std::shared_ptr<WdoHandleCtx>, std::shared_ptr<WdoStoreConfig>) {
            return std::make_shared<WdoStore>();
        });
        for (int i = 0; i < 10; ++i) {
            configs.push_back(makeConfig(i));
            repository->getStore(std::make_shared<WdoHandleCtx>(), configs.back());
        }
    }
};

BenchRepository& benchRepository() {
    static BenchRepository repository(
        "BenchStore",
        [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
            return "TYPE:BenchStore." + *config->getCacheKey();
        },
        [](int i) { return std::make_shared<BenchConfig>("bucket-" + std::to_string(i)); });
    return repository;
}

void runHits(benchmark::State& state, BenchRepository& bench) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        auto store = bench.repository->getStore(ctx, bench.configs[i++ % bench.configs.size()]);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetStoreHit(benchmark::State& state) { runHits(state, benchRepository()); }
BENCHMARK(BM_GetStoreHit)->Threads(1)->Threads(8)->UseRealTime();

void BM_GetStoreHitShortIdentity(benchmark::State& state) {
    static BenchRepository bench(
        "ShortStore",
        [](const std::shared_ptr<WdoHandleCtx>&, const std::shared_ptr<WdoStoreConfig>& config) {
            return static_cast<ShortConfig&>(*config).key_;
        },
        [](int i) { return std::make_shared<ShortConfig>(i); });
    runHits(state, bench);
}
BENCHMARK(BM_GetStoreHitShortIdentity)->Threads(1)->Threads(8)->UseRealTime();

void BM_GetStoreHitFileSystemIdentity(benchmark::State& state) {
    static BenchRepository bench("FsBenchStore", &WfsStoreSystem::identify,
                                 [](int i) { return std::make_shared<FsBenchConfig>(i); });
    runHits(state, bench);
}
BENCHMARK(BM_GetStoreHitFileSystemIdentity)->Threads(1)->Threads(8)->UseRealTime();

// Every request brings its own configuration object; the time includes making it (the same
// before and after any change of the repository).
void BM_GetStoreHitNewConfigEachRequest(benchmark::State& state) {
    auto& bench = benchRepository();
    auto ctx = std::make_shared<WdoHandleCtx>();
    size_t i = static_cast<size_t>(state.thread_index());
    for (auto _ : state) {
        std::shared_ptr<WdoStoreConfig> config =
            std::make_shared<BenchConfig>("bucket-" + std::to_string(i++ % bench.configs.size()));
        auto store = bench.repository->getStore(ctx, config);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStoreHitNewConfigEachRequest)->Threads(1);

// The reference over the same 10 identity texts as std::string keys: a plain
// std::unordered_map<std::string, ...>. `Prehashed` is a second map of the same entries
// looked up with a hash computed beforehand (as the repository does for a configuration it
// has seen): the lower bound of any shared-mutex map.
struct PrehashedKey {
    const std::string* text;
    size_t hash;
};
struct PrehashedHash {
    using is_transparent = void;
    size_t operator()(const std::string& key) const { return std::hash<std::string>{}(key); }
    size_t operator()(const PrehashedKey& key) const { return key.hash; }
};
struct PrehashedEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const PrehashedKey& a, const std::string& b) const { return *a.text == b; }
    bool operator()(const std::string& a, const PrehashedKey& b) const { return a == *b.text; }
};

template <typename Map, typename Key>
struct ReferenceMap {
    std::shared_mutex lock;
    Map stores;
    std::vector<std::string> texts;
    std::vector<Key> keys;

    ReferenceMap() {
        texts.reserve(10);
        for (int i = 0; i < 10; ++i) {
            texts.push_back("TYPE:BenchStore.bucket-" + std::to_string(i));
            stores[texts.back()] = std::make_shared<WdoStore>();
        }
        for (const auto& text : texts) {
            if constexpr (std::is_same_v<Key, std::string>) {
                keys.push_back(text);
            } else {
                keys.push_back({&text, std::hash<std::string>{}(text)});
            }
        }
    }
};

template <typename Map, typename Key>
void referenceLookups(benchmark::State& state) {
    static ReferenceMap<Map, Key> reference;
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

void BM_ReferenceSharedMutexMap(benchmark::State& state) {
    referenceLookups<std::unordered_map<std::string, std::shared_ptr<WdoStore>>, std::string>(state);
}
BENCHMARK(BM_ReferenceSharedMutexMap)->Threads(1)->Threads(8)->UseRealTime();

void BM_ReferenceSharedMutexMapPrehashed(benchmark::State& state) {
    referenceLookups<std::unordered_map<std::string, std::shared_ptr<WdoStore>, PrehashedHash, PrehashedEqual>,
                     PrehashedKey>(state);
}
BENCHMARK(BM_ReferenceSharedMutexMapPrehashed)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
