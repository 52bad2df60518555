// The object store's directory listing:
//  - the listing call's conversion of 100,000 listed summaries into file statuses (path
//    text, type, size, time, class and restore state of each) of a parsed listed URL, as a
//    listing converts them, next to a loop that builds the same two path strings per entry
//    from the same keys, its floor (goal: within 2x of it); both count process CPU;
//  - listDir through the meta table over a directory of 100,000 keys on the loopback
//    object-store emulator, with 100- and 1,000-key pages, walked one page per call (as the
//    block store's walks do, each page after the listing's status probe of the directory)
//    and listed whole in one call; the requests the emulator received are counted per walk.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/meta/WdcListDirCall.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/meta/call/WdcListPathCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

constexpr int kKeys = 100000;

// Both conversion sides run with the same allocator settings: freed memory stays mapped, so
// neither pays page faults and zeroing again every iteration for the memory the previous one
// gave back (with the default settings the heap's top is returned and touched afresh each
// time, which then weighs more on the side that allocates more). DIRECTORY_LISTING_BENCH_
// DEFAULT_ALLOCATOR=1 keeps the default settings.
const bool kFixedAllocatorThresholds = [] {
    const char* keep = std::getenv("DIRECTORY_LISTING_BENCH_DEFAULT_ALLOCATOR");
    if (keep && std::string(keep) == "1") return false;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

std::shared_ptr<std::string> benchText(const std::string& text) { return std::make_shared<std::string>(text); }

std::string keyOf(int i) {
    char name[32];
    std::snprintf(name, sizeof(name), "big/%06d", i);
    return name;
}

// The summaries one listing of big/ hands to the conversion, as the listing XML reader
// fills them.
const WdcListPathResponse& listedSummaries() {
    static const auto response = [] {
        auto listed = std::make_shared<WdcListPathResponse>();
        auto& objects = *listed->getObjectList();
        objects.reserve(kKeys);
        for (int i = 0; i < kKeys; ++i) {
            auto summary = std::make_shared<WdoObjectSummary>();
            summary->setKey(benchText(keyOf(i)));
            summary->setSize(4096 + i);
            summary->setLastModified(1700000000000LL + i);
            summary->setEtag(benchText("\"0123456789abcdef0123456789abcdef\""));
            summary->setStorageClass(benchText("STANDARD"));
            objects.push_back(std::move(summary));
        }
        return listed;
    }();
    return *response;
}

void BM_ListDirConversion(benchmark::State& state) {
    const auto& listed = listedSummaries();
    // Parsed as the store parses a listed path, so the entries get the scheme, bucket and
    // root a listing gives them.
    const auto url = std::make_shared<WdcUrl>(benchText("kvy://test-bucket/big"));
    auto parsed = std::make_shared<WdoHandleCtx>();
    url->init(parsed);
    if (!parsed->isOk()) return state.SkipWithError("the listed URL did not parse");
    for (auto _ : state) {
        auto call = std::make_shared<WdcListDirCall>(std::make_shared<WdoListDirOptions>());
        call->convertToListResult(url, listed);
        if (!call->result || call->result->fileStatuses->size() != static_cast<size_t>(kKeys))
            return state.SkipWithError("conversion lost entries");
        const auto& last = *call->result->fileStatuses->back()->path;
        if (!last.text || *last.text != "kvy://test-bucket/" + keyOf(kKeys - 1))
            return state.SkipWithError("an entry's path is not the listed URL with its key");
        benchmark::DoNotOptimize(call->result);
    }
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(kKeys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor: the path strings the conversion makes ("/" key and root "/" key), nothing else.
void BM_ReferenceBuildTheSameStrings(benchmark::State& state) {
    const auto& listed = listedSummaries();
    const std::string root = "kvy://test-bucket/";
    for (auto _ : state) {
        std::vector<std::pair<std::shared_ptr<std::string>, std::shared_ptr<std::string>>> paths;
        paths.reserve(kKeys);
        for (const auto& summary : *listed.getObjectList()) {
            const auto& key = *summary->getKey();
            paths.emplace_back(benchText("/" + key), benchText(root + key));
        }
        benchmark::DoNotOptimize(paths);
    }
    state.counters["entries_per_s"] = benchmark::Counter(
        static_cast<double>(kKeys) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct ListingStore {
    wirax::testing::EmulatorProcess emulator{"object_store.py"};
    std::shared_ptr<WdoStore> store;

    ListingStore() {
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
        std::string objects = "[";
        for (int i = 0; i < kKeys; ++i) {
            if (i) objects += ',';
            objects += "{\"key\": \"" + keyOf(i) + "\", \"size\": 1}";
        }
        objects += "]";
        const auto reply = emulator.request("POST", "/__control/objects",
                                            "{\"bucket\": \"test-bucket\", \"objects\": " + objects + "}");
        if (reply.status != 200) std::abort();
    }
};

ListingStore& listingStore() {
    static ListingStore store;
    return store;
}

// One listDir call from `marker`; the entries it gave, or -1 on failure.
int64_t listOnce(ListingStore& b, int32_t pageKeys, bool iterative, std::shared_ptr<std::string>& marker,
                 bool& truncated) {
    auto meta = b.store->getMetaOperation();
    auto ctx = b.store->createStoreHandleCtx(nullptr);
    auto options = meta->listDirOptions(ctx);
    options->path = benchText("kvy://test-bucket/big");
    options->maxKeys = pageKeys;
    options->iterative = iterative;
    if (marker) options->marker = marker;
    auto call = meta->listDirCall(ctx, options);
    if (!call) return -1;
    b.store->perform(ctx, call);
    if (!ctx->isOk() || !call->result) return -1;
    truncated = call->result->truncated;
    marker = call->result->nextMarker;
    return static_cast<int64_t>(call->result->fileStatuses->size());
}

// range(0): page size; range(1): 1 walks one page per call, 0 lists the whole directory in
// one call.
void BM_ListDirOf100kKeys(benchmark::State& state) {
    auto& b = listingStore();
    const auto pageKeys = static_cast<int32_t>(state.range(0));
    const bool walk = state.range(1) != 0;
    size_t requests = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        const uint64_t mark = b.emulator.journal().mark();
        std::shared_ptr<std::string> marker;
        bool truncated = false;
        int64_t entries = 0;
        do {
            const int64_t got = listOnce(b, pageKeys, walk, marker, truncated);
            if (got < 0) {
                state.SkipWithError("listing failed");
                break;
            }
            entries += got;
            ++calls;
        } while (walk && truncated);
        if (entries != kKeys) state.SkipWithError("listing lost entries");
        state.PauseTiming();
        requests += b.emulator.journal().mark() - mark;
        state.ResumeTiming();
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.SetLabel(walk ? "one page per call" : "whole directory in one call");
}

}  // namespace

BENCHMARK(BM_ListDirConversion)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReferenceBuildTheSameStrings)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ListDirOf100kKeys)
    ->ArgsProduct({{100, 1000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
