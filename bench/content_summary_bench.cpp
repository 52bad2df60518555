// Content summary of a tree of 10,000 directories with 10 files each, served by the
// namespace emulator: the client-side walk (one listing page per directory, in parallel)
// against server mode (one RPC) and against the emulator's own ceiling, the same number of
// RPCs to a handler that does nothing, sent with the same parallelism. The argument is the
// walk's parallelism (2, then every core). Counters: rpcs is the RPCs of one run, rpc/s
// their rate.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetContentSummaryInnerCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/call/WfsPathStatusRequest.h"
#include "wfs-client-nextarch/core/meta/response/WfsStatusOnlyResponse.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

// Times three loads on one emulated namespace: a summary call that walks the tree, the same call
// in server mode, and plain echo requests. The first call to options() starts the emulator through
// service(), which seeds the tree; the benchmarks share that process and call options() before
// their timed loops, so the set-up isn't measured. summary() checks the totals against these two
// constants and takes its RPC count from the emulator's running counters, read before and after
// each run.
constexpr int kDirectories = 10000;
constexpr int kFilesPerDirectory = 10;

using wirax::testing::EmulatorProcess;

std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

// The tree, made once for the whole program.
EmulatorProcess& service() {
    // The lambda runs on the first call; if it throws, the static stays uninitialised and the next
    // call tries again with a new process.
    static std::unique_ptr<EmulatorProcess> process = [] {
        auto p = std::make_unique<EmulatorProcess>("namespace_service.py");
        const auto error = p->start();
        if (!error.empty()) throw std::runtime_error("namespace emulator: " + error);
        p->request("POST", "/__control/keys", R"({"ak": {"secret": "sk", "token": ""}})");
        p->request("POST", "/__control/inodes", R"([{"path": "/bench", "isDir": true}])");
        // Each batch posts 1,000 directories and their files, 11,000 entries. The inner loop has a
        // fixed length, so kDirectories must stay a multiple of 1,000: 10,500 would create 11,000
        // directories and fail the check in summary().
        for (int first = 0; first < kDirectories; first += 1000) {
            std::string json = "[";
            for (int d = first; d < first + 1000; ++d) {
                const std::string dir = "/bench/d" + std::to_string(d);
                // The batch's first directory finds just the opening bracket in json and so gets
                // no comma; a file always follows its directory and can begin with one.
                json += std::string(json.size() > 1 ? "," : "") + R"({"path": ")" + dir + R"(", "isDir": true})";
                for (int f = 0; f < kFilesPerDirectory; ++f) {
                    json += R"(,{"path": ")" + dir + "/f" + std::to_string(f) + R"(", "length": 100})";
                }
            }
            if (p->request("POST", "/__control/inodes", json + "]").status != 200) throw std::runtime_error("tree");
        }
        return p;
    }();
    return *process;
}

std::shared_ptr<WfsHttpOptions> options() {
    auto o = std::make_shared<WfsHttpOptions>();
    o->setEndpoint(text(service().endpoint()));
    o->setBucket(text("ns"));
    o->setSecondLevelDomain(true);
    o->setSignerVersion(4);
    o->setRegion(text("cn-test"));
    o->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(text("ak"), text("sk")));
    return o;
}

// Sums the members of the reply's counts object. Nothing resets them here, so a caller needs the
// difference of two readings.
int rpcCount() {
    rapidjson::Document doc;
    doc.Parse(service().request("GET", "/__control/rpcs").body.c_str());
    int total = 0;
    for (auto it = doc["counts"].MemberBegin(); it != doc["counts"].MemberEnd(); ++it) total += it->value.GetInt();
    return total;
}

void summary(benchmark::State& state, bool serverMode) {
    // Caps TBB for as long as this object lives, the calling thread included: an argument of 2
    // allows one worker beside it.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, state.range(0));
    auto o = options();
    int rpcs = 0;
    for (auto _ : state) {
        const int before = rpcCount();
        WfsGetContentSummaryInnerCall call(o);
        call.setPath(text("/bench"));
        call.setServerMode(serverMode);
        auto ctx = std::make_shared<WfsStoreHandleCtx>();
        call.execute(ctx);
        // /bench itself is counted, hence 10,001 directories beside 100,000 files. A wrong total
        // returns before the counters are set.
        if (!ctx->isOk() || call.getResponse()->getFileCount() != kDirectories * kFilesPerDirectory ||
            call.getResponse()->getDirectoryCount() != kDirectories + 1) {
            state.SkipWithError("wrong summary");
            return;
        }
        state.PauseTiming();
        rpcs = rpcCount() - before;
        state.ResumeTiming();
    }
    state.counters["rpcs"] = rpcs;
    // rpcs holds the last run's count; the flag multiplies it by the iterations before dividing by
    // the time, so 10,002 RPCs in each of 3 runs over 6 seconds give 5,001 per second.
    state.counters["rpc/s"] = benchmark::Counter(rpcs, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ClientWalk(benchmark::State& state) { summary(state, false); }
void BM_ServerMode(benchmark::State& state) { summary(state, true); }

// The request of the emulator's trivial handler.
class EchoRequest : public WfsPathStatusRequest {
public:
    EchoRequest() : WfsPathStatusRequest("echo") {}
};
class EchoCall : public WfsInnerCallOf<EchoRequest, WfsStatusOnlyResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx) { runWithoutPath(ctx, linesOf("echo")); }
};

// As many RPCs as the walk sends, to a handler that does nothing, with the same parallelism.
void BM_EmulatorCeiling(benchmark::State& state) {
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, state.range(0));
    auto o = options();
    constexpr int kRpcs = kDirectories + 2;
    for (auto _ : state) {
        // Loop bodies run on several threads at once, so failures go into an atomic and each body
        // builds its own call and context; the options are shared.
        std::atomic<int> failed{0};
        tbb::parallel_for(0, kRpcs, [&](int) {
            EchoCall call(o);
            auto ctx = std::make_shared<WfsStoreHandleCtx>();
            call.execute(ctx);
            if (!ctx->isOk()) failed.fetch_add(1);
        });
        if (failed.load() != 0) {
            state.SkipWithError("echo failed");
            return;
        }
    }
    state.counters["rpcs"] = kRpcs;
    state.counters["rpc/s"] = benchmark::Counter(kRpcs, benchmark::Counter::kIsIterationInvariantRate);
}

// Must stay above the registrations, which read it during static initialisation, in the order of
// this file.
const int kAllCores = static_cast<int>(std::thread::hardware_concurrency());

// Wall time is used because much of the work happens on TBB's threads and in the emulator's
// process.
BENCHMARK(BM_ClientWalk)->Arg(2)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ServerMode)->Arg(2)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EmulatorCeiling)->Arg(2)->Arg(kAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
