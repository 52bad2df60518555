// A 1 MiB positional read of a block held by the loopback object-store emulator, plain
// (one ranged GET) and verified chunk by chunk against the block's checksum meta object (a
// GET of the 8 KiB of checksums, a GET of the data and 2,048 CRC-32Cs), both on the same
// 64 MiB block at the same offsets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendConf.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockVerifyChecksum.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"

namespace {

using wfs_block_testing::base64;
using wirax::testing::EmulatorProcess;
// Keep this a multiple of both kRead and the 512-byte chunk: the read loop wraps on the first, and
// the size of the checksum object is computed from the second.
constexpr int64_t kBlock = 64LL << 20;
constexpr int64_t kRead = 1LL << 20;

// Members are destroyed in reverse order, so the service is released before the emulator process
// it talks to.
struct Fixture {
    std::unique_ptr<EmulatorProcess> store;
    std::shared_ptr<WfsCloudBackendService> service;
    std::shared_ptr<WfsBlockInfo> block;
};

// Built once, on the first call, and shared by both benchmarks, so seeding stays outside the timed
// loops. If a step throws, the static stays uninitialised and the next call starts over.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        made.store = std::make_unique<EmulatorProcess>("object_store.py");
        const std::string error = made.store->start();
        if (!error.empty()) throw std::runtime_error("object-store emulator: " + error);
        std::string data(static_cast<size_t>(kBlock), '\0');
        // A fixed non-zero seed gives the same bytes on every run. Zero would not work, as shifts
        // and XORs would leave it zero forever. Each byte is the low eight bits of the state.
        uint64_t x = 88172645463325252ULL;
        for (auto& c : data) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        // The length is passed explicitly because the literal begins with a zero byte; without it
        // the string would come out empty.
        std::string meta("\x00\x01\x02\x00\x00\x02\x00", 7);
        // One 4-byte sum per 512-byte chunk: 67,108,864 / 512 = 131,072 chunks, so 524,288 bytes
        // of sums behind the 7-byte header, 524,295 in total.
        meta.resize(7 + static_cast<size_t>(kBlock / 512 * 4));
        WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512)
            ->calculateChunkedSums(data.data(), 0, static_cast<int32_t>(kBlock), meta.data(), 7);
        // Both bodies are binary, so they travel as base64 inside the JSON. The keys repeat the id
        // 1, the number 1001 and the location that are set on the block info below, and the "data"
        // prefix of the backend URI; change them together.
        const std::string json = R"({"bucket": "bench", "objects": [{"key": "data/.tqrdata/1", "body_b64": ")" +
                                 base64(data) + R"("}, {"key": "data/.tqrdata/1_1001.meta", "body_b64": ")" +
                                 base64(meta) + "\"}]}";
        if (made.store->request("POST", "/__control/objects", json).status != 200)
            throw std::runtime_error("seeding the block failed");
        WdcBuiltinKinds::registerAll();
        auto config = std::make_shared<WdcStoreConfig>();
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.accessKeyId", "test-ak"},
                                                                     {"fs.wdo.accessKeySecret", "test-sk"},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"},
                                                                     {"fs.wdo.endpoint", made.store->endpoint()}})
            config->setString(k, v);
        WfsBackendConf conf;
        conf.backendUri = std::make_shared<std::string>("kvy://bench/data");
        conf.objectStoreConfig = config;
        made.service = std::make_shared<WfsCloudBackendService>(conf);
        if (!made.service->init()->ok()) throw std::runtime_error("backend service did not start");
        made.block = std::make_shared<WfsBlockInfo>();
        made.block->setId(1);
        made.block->setGs(1001);
        made.block->setSize(static_cast<uint64_t>(kBlock));
        made.block->setBackLoc(std::make_shared<std::string>(".tqrdata"));
        return made;
    }();
    return f;
}

// Takes the common base type, so the plain and the verifying block run exactly the same loop. The
// buffer is allocated once, before timing starts, and each read overwrites it.
void readLoop(benchmark::State& state, WfsCloudBlockInter& block) {
    std::string buffer(static_cast<size_t>(kRead), '\0');
    int64_t offset = 0;
    for (auto _ : state) {
        auto status = block.pread(buffer.data(), offset, kRead);
        if (!status->ok()) {
            state.SkipWithError(status->toString().c_str());
            break;
        }
        // Steps through the block in order and wraps: after the read at 63 MiB the sum is 64 MiB,
        // which gives offset 0. No read therefore crosses the end of the block.
        offset = (offset + kRead) % kBlock;
    }
    state.SetBytesProcessed(state.iterations() * kRead);
}

void BM_PlainPread1MiB(benchmark::State& state) {
    auto& f = fixture();
    // A new block object is made for each run, while the service and block info come from the
    // shared fixture. init() has to succeed before the loop may read.
    WfsCloudBlock block(f.service, f.block, nullptr, false);
    if (!block.init()->ok()) return state.SkipWithError("init failed");
    readLoop(state, block);
}

void BM_VerifiedPread1MiB(benchmark::State& state) {
    auto& f = fixture();
    WfsCloudBlockVerifyChecksum block(f.service, f.block, nullptr);
    if (!block.init()->ok()) return state.SkipWithError("init failed");
    readLoop(state, block);
}

BENCHMARK(BM_PlainPread1MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifiedPread1MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
