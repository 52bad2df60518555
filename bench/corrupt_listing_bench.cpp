// The corrupt-file-block listing against the loopback emulators, with every object-store
// request held back 1 ms (as a remote store would): pages of 100 one-block files per second
// and the block-object HEADs per second they make, next to 16 parallel `curl -I` processes
// over the same keys (unsigned: the emulator answers them 403 after the same delay and
// request parsing, so both pay one round trip per HEAD).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksCall.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksResult.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

// Measures how fast the store client pages through a listing that checks each file's block, beside
// curl processes requesting the same objects. Both benchmarks go through emulators(), which on
// first use starts the two emulator processes, seeds matching files and block objects, and opens
// the store, all before the timed loops. The listing goes through the store's own call path, while
// the reference forks curl straight at the object emulator. Both add kFiles HEADs per iteration
// instead of observing them, so their rates compare directly.
constexpr int kFiles = 100;
constexpr int kReferenceThreads = 16;

std::shared_ptr<std::string> benchText(const std::string& text) { return std::make_shared<std::string>(text); }

// Members are destroyed in reverse order, so the store goes before the emulators it was set up
// with; keep it declared last.
struct Emulators {
    wirax::testing::EmulatorProcess names{"namespace_service.py"};
    wirax::testing::EmulatorProcess objects{"object_store.py"};
    std::shared_ptr<WfsStoreSystem> store;

    Emulators() {
        if (!names.start().empty() || !objects.start().empty()) std::abort();
        objects.request("POST", "/__control/buckets", "[\"blocks\"]");
        names.request(
            "POST", "/__control/access",
            R"({"accessInfo": {"dataUri": "kvy://blocks/data", "dataEndpoint": ")" + objects.endpoint() + R"("}})");
        // This list starts with the directory, so each file can add a leading comma; the object
        // list starts empty and must leave it out for i = 0.
        std::string inodes = R"([{"path": "/d", "isDir": true})";
        std::string seeded = R"({"bucket": "blocks", "objects": [)";
        for (int i = 0; i < kFiles; ++i) {
            // Ids run from 1000 to 1099. The first gives file /d/f1000 with the single block 1000
            // and the object data/.tqrdata/1000, 4,096 bytes on both sides. The curl benchmark
            // builds its URLs from the same range and prefix, so change them together.
            const auto id = std::to_string(1000 + i);
            inodes += R"(, {"path": "/d/f)" + id + R"(", "length": 4096, "blocks": [{"blockId": )" + id +
                      R"(, "numBytes": 4096}]})";
            seeded += (i ? "," : "") + std::string(R"({"key": "data/.tqrdata/)") + id + R"(", "size": 4096})";
        }
        names.request("POST", "/__control/inodes", inodes + "]");
        objects.request("POST", "/__control/objects", seeded + "]}");
        objects.addFault(R"({"method": "HEAD", "count": -1, "delay": 0.001})");

        WfsBuiltinKinds::registerAll();
        auto config = std::make_shared<WfsStoreConfig>();
        config->storeUri = benchText("tqr://ns1." + names.endpoint() + "/");
        config->loginUser = std::make_shared<WdoLoginUser>(benchText("alice"));
        for (const auto& [k, v] : std::map<std::string, std::string>{{"accessKeyId", "test-ak"},
                                                                     {"accessKeySecret", "test-sk"},
                                                                     {"second.level.domain.enable", "true"},
                                                                     {"region", "cn-test"},
                                                                     {"tmp.data.cleaner.enable", "false"},
                                                                     {"data.endpoint", objects.endpoint()}}) {
            config->setString("fs.tqr." + k, v);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        // The cast leaves store null when getStore returns null and also when the store is of
        // another type; either aborts.
        store = std::dynamic_pointer_cast<WfsStoreSystem>(
            WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        if (!store) std::abort();
    }
};

Emulators& emulators() {
    static Emulators instance;
    return instance;
}

void BM_CorruptListingPage(benchmark::State& state) {
    auto& e = emulators();
    auto meta = e.store->getMetaOperation();
    int64_t heads = 0;
    for (auto _ : state) {
        auto ctx = e.store->createStoreHandleCtx(nullptr);
        auto options = meta->getListingCorruptFileBlocksOptions(ctx);
        options->path = benchText("/d");
        // Equal to the number of files, so one page can hold the whole directory; the size check
        // below rejects a shorter one.
        options->maxKeys = kFiles;
        auto call = meta->getListingCorruptFileBlocksCall(ctx, options);
        e.store->perform(ctx, call);
        if (!ctx->isOk() || !call->result || call->result->statuses->size() != kFiles) {
            state.SkipWithError("page failed");
            break;
        }
        for (const auto& entry : *call->result->statuses) {
            if (entry->corrupt || entry->checkFailed) {
                state.SkipWithError("a block did not check out");
                break;
            }
        }
        heads += kFiles;
    }
    // Both counters are divided by the elapsed time: 50 pages in 2 seconds give 25 pages/s and
    // 2,500 HEADs/s.
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["HEADs/s"] = benchmark::Counter(static_cast<double>(heads), benchmark::Counter::kIsRate);
}

// The same keys as 16 parallel `curl -I` processes, each sending its share of the HEADs on
// one kept connection (unsigned: answered 403 after the same delay and request parsing).
void BM_ReferenceCurlHeads16(benchmark::State& state) {
    auto& e = emulators();
    const std::string host = "Host: blocks." + e.objects.endpoint();
    std::vector<std::vector<std::string>> argvs(kReferenceThreads);
    for (int t = 0; t < kReferenceThreads; ++t) {
        argvs[t] = {"curl", "-s", "-I", "-H", host};
        // Stepping by 16 deals the keys out in turn: the first four processes get 7 each and the
        // other twelve get 6, which makes 100.
        for (int i = t; i < kFiles; i += kReferenceThreads) {
            argvs[t].push_back("http://" + e.objects.endpoint() + "/data/.tqrdata/" + std::to_string(1000 + i));
        }
    }
    int64_t heads = 0;
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (auto& words : argvs) {
            // execvp needs a null-terminated array of mutable pointers. They point into argvs,
            // which outlives the loop, and are gathered before the fork so that the child has
            // little left to do but redirect its output and exec.
            std::vector<char*> argv;
            for (auto& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int devnull = ::open("/dev/null", O_WRONLY);
                ::dup2(devnull, STDOUT_FILENO);
                ::execvp("curl", argv.data());
                // Reached only if exec fails. _exit skips the static destructors, among them that
                // of the Emulators instance inherited from the parent, and the non-zero status
                // makes the parent report a failure.
                _exit(127);
            }
            children.push_back(pid);
        }
        bool failed = false;
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // waitpid has already run by this point, so each child is waited for even after
            // another has failed. Without -f, curl exits with 0 on a 403, so this catches failed
            // transfers and a failed exec, not HTTP statuses.
            failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        if (failed) {
            state.SkipWithError("curl failed");
            break;
        }
        heads += kFiles;
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["HEADs/s"] = benchmark::Counter(static_cast<double>(heads), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall time, because waiting for replies and the work of the curl processes wouldn't show in this
// process's CPU time.
BENCHMARK(BM_CorruptListingPage)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCurlHeads16)->UseRealTime()->Unit(benchmark::kMillisecond);
