// The server-defaults cache hit of a file-system store: a whole getServerDefaults call
// served from the cache (frame, HTTP options, clock, cached record), the cache read alone
// (the store context's entry, the clock and the age check), against a bare
// std::atomic<std::shared_ptr> load and a mutex-guarded shared_ptr copy. Run on 1 and 8
// threads at once. The namespace emulator answers the one request that fills the cache;
// a counter checks that no other request was sent.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wirax-store/core/WdoGetServerDefaultsCall.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoServerDefaults.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

using wirax::testing::EmulatorProcess;
std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// The members are destroyed in reverse order, so meta and store are released before the emulator
// process they were set up against.
struct Setup {
    std::unique_ptr<EmulatorProcess> process = std::make_unique<EmulatorProcess>("namespace_service.py");
    std::shared_ptr<WfsStoreSystem> store;
    std::shared_ptr<WdoMetaOperation> meta;

    // The steps depend on each other: the endpoint is read only once the emulator has started, the
    // kinds are registered before a store is asked for, and the last call leaves the defaults
    // cached for the benchmarks. A failure throws, so no benchmark runs on a half-built setup.
    Setup() {
        const auto error = process->start();
        if (!error.empty()) throw std::runtime_error("namespace emulator: " + error);
        WfsBuiltinKinds::registerAll();
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = text("tqr://ns1." + process->endpoint() + "/");
        config->loginUser = std::make_shared<WdoLoginUser>(text("alice"));
        for (const auto& [key, value] : std::map<std::string, std::string>{{"accessKeyId", "test-ak"},
                                                                           {"accessKeySecret", "test-sk"},
                                                                           {"second.level.domain.enable", "true"},
                                                                           {"tmp.data.cleaner.enable", "false"}}) {
            // The prefix carries the scheme of storeUri, so "accessKeyId" is set as
            // "fs.tqr.accessKeyId".
            config->setString("fs.tqr." + key, value);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        store = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        // The cast gives null both for a null store and for a store of another type.
        if (!store) throw std::runtime_error("no store");
        meta = store->getMetaOperation();
        auto call = makeCall();
        store->perform(store->createStoreHandleCtx(nullptr), call);
        if (!call->result) throw std::runtime_error("server defaults not answered");
    }
    // Needs store and meta to be set, which is why the constructor calls it only after both.
    std::shared_ptr<WdoGetServerDefaultsCall> makeCall() {
        auto ctx = store->createStoreHandleCtx(nullptr);
        return meta->getServerDefaultsCall(ctx, meta->getServerDefaultsOptions(ctx));
    }
    // Asks the emulator for its own request counts; a name absent from them is reported as 0.
    int sent() {
        rapidjson::Document doc;
        doc.Parse(process->request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember("getServerDefaults") ? doc["counts"]["getServerDefaults"].GetInt() : 0;
    }
};

// The local static is built on first use, and threads arriving together wait for that one
// construction. Benchmarks that never call this function do not start the emulator.
Setup& setup() {
    static Setup s;
    return s;
}

void BM_WholeCallFromCache(benchmark::State& state) {
    auto& s = setup();
    // Each thread has its own call and context, because execute writes its result into the call;
    // the threads share the store behind them.
    auto call = s.makeCall();
    auto ctx = s.store->createStoreHandleCtx(nullptr);
    for (auto _ : state) {
        call->execute(ctx);
        benchmark::DoNotOptimize(call->result);
    }
    // Counters are summed over threads, so one thread alone sets this; with 8 threads setting it,
    // a count of 1 would show as 8.
    if (state.thread_index() == 0) state.counters["requests"] = s.sent();
}

void BM_CacheRead(benchmark::State& state) {
    auto context = setup().store->getWfsStoreContext();
    // One hour in milliseconds: an entry stored at 1000 is fresh at 3600999 and stale at 3601000.
    const int64_t period = 3600000;
    for (auto _ : state) {
        auto entry = context->getServerDefaultsEntry();
        // The null test comes first, so a missing entry is never dereferenced here or in the line
        // below.
        const bool fresh = entry && WfsStoreContext::serverDefaultsClockMs() - entry->storedMs < period;
        benchmark::DoNotOptimize(fresh ? entry->defaults : nullptr);
    }
}

std::atomic<std::shared_ptr<WdoServerDefaults>> bare{
    std::make_shared<WdoServerDefaults>(134217728, 512, 65536, 3, 4096, false, 0, 2, nullptr, 0)};
void BM_BareAtomicLoad(benchmark::State& state) {
    for (auto _ : state) {
        // The load returns an owning copy, so each iteration also raises and drops the shared
        // reference count.
        auto loaded = bare.load();
        benchmark::DoNotOptimize(loaded);
    }
}

std::mutex guard;
// Must stay below bare: globals in one file are initialised in order of definition, and this one
// copies bare's pointer.
std::shared_ptr<WdoServerDefaults> guarded = bare.load();
void BM_MutexCopy(benchmark::State& state) {
    for (auto _ : state) {
        // Declared outside the locked block so that the copy's reference is dropped after the
        // mutex is released.
        std::shared_ptr<WdoServerDefaults> copy;
        {
            std::lock_guard<std::mutex> lock(guard);
            copy = guarded;
        }
        benchmark::DoNotOptimize(copy);
    }
}

}  // namespace

BENCHMARK(BM_WholeCallFromCache)->Threads(1)->Threads(8);
BENCHMARK(BM_CacheRead)->Threads(1)->Threads(8);
BENCHMARK(BM_BareAtomicLoad)->Threads(1)->Threads(8);
BENCHMARK(BM_MutexCopy)->Threads(1)->Threads(8);
