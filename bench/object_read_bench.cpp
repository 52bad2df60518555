// Reading objects and listing pages through the object inner calls against the loopback
// object-store emulator: a 64 MiB whole-object read with the CRC-64 check on and off, next to
// the CRC-64 of the same bytes in memory (ours and liblzma's lzma_crc64, the same CRC-64/XZ)
// and to plain memory bandwidth (memcpy); 1,000-entry listing pages per second, end to end and
// the body parse alone, next to a bare rapidxml parse of the same body.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"

namespace {

using wirax::testing::EmulatorProcess;
constexpr size_t kObjectSize = 64u << 20;
constexpr int kListed = 1000;

std::string& objectBytes() {
    static std::string bytes = [] {
        std::string b(kObjectSize, '\0');
        uint64_t x = 88172645463325252ULL;
        for (size_t i = 0; i < b.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b[i] = static_cast<char>(x);
        }
        return b;
    }();
    return bytes;
}

EmulatorProcess& store() {
    static std::unique_ptr<EmulatorProcess> process = [] {
        auto p = std::make_unique<EmulatorProcess>("object_store.py");
        const std::string error = p->start();
        if (!error.empty()) throw std::runtime_error("object-store emulator: " + error);
        return p;
    }();
    return *process;
}

std::shared_ptr<WdcObjectHttpOptions> kvyOptions(bool crc64) {
    auto o = wirax::testing::callOptions(store().endpoint(), {WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"});
    o->setEnableCrc64(crc64);
    return o;
}

void ensureObject() {
    static bool done = [] {
        auto status = wirax::testing::rawPut(kvyOptions(false), "bench/64MiB", objectBytes(), {});
        if (status->code != 0) throw std::runtime_error("put: " + status->toString());
        // One read first: the emulator computes the object's CRC-64 once, on the first read.
        std::vector<char> memory(kObjectSize);
        WdcGetObjectInnerCall call(kvyOptions(false));
        call.setBucket(wirax::testing::callStr("test-bucket"));
        call.setObject(wirax::testing::callStr("bench/64MiB"));
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        return true;
    }();
    (void)done;
}

void ensureListing() {
    static bool done = [] {
        for (int i = 0; i < kListed; ++i) {
            char key[64];
            std::snprintf(key, sizeof key, "list/dir/object-%06d", i);
            auto status = wirax::testing::rawPut(kvyOptions(false), key, "x", {});
            if (status->code != 0) throw std::runtime_error("put: " + status->toString());
        }
        return true;
    }();
    (void)done;
}

void BM_GetObject64MiB(benchmark::State& state) {
    const bool crc = state.range(0) != 0;
    ensureObject();
    std::vector<char> memory(kObjectSize);
    for (auto _ : state) {
        WdcGetObjectInnerCall call(kvyOptions(crc));
        call.setBucket(wirax::testing::callStr("test-bucket"));
        call.setObject(wirax::testing::callStr("bench/64MiB"));
        call.setRespBodyView(memory.data(), memory.size());
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk()) state.SkipWithError(ctx->getStatus()->toString().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
    state.SetLabel(crc ? "CRC-64 check on" : "CRC-64 check off");
}
BENCHMARK(BM_GetObject64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Crc64Ours(benchmark::State& state) {
    const std::string& bytes = objectBytes();
    for (auto _ : state) benchmark::DoNotOptimize(WcomCrc64::CalcCrc(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}
BENCHMARK(BM_Crc64Ours)->Unit(benchmark::kMillisecond);

void BM_Crc64Lzma(benchmark::State& state) {
    const std::string& bytes = objectBytes();
    if (lzma_crc64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0) !=
        WcomCrc64::CalcCrc(0, bytes.data(), bytes.size()))
        state.SkipWithError("the two CRC-64 differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(lzma_crc64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}
BENCHMARK(BM_Crc64Lzma)->Unit(benchmark::kMillisecond);

void BM_Memcpy64MiB(benchmark::State& state) {
    const std::string& bytes = objectBytes();
    std::vector<char> target(kObjectSize);
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);

void BM_ListPage1000FromEmulator(benchmark::State& state) {
    ensureListing();
    for (auto _ : state) {
        WdcListObjectsV2InnerCall call(kvyOptions(false));
        call.setBucket(wirax::testing::callStr("test-bucket"));
        call.setPrefix(wirax::testing::callStr("list/"));
        call.setMaxKeys(kListed);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        if (!ctx->isOk() || call.getResponse()->getObjectList()->size() != kListed)
            state.SkipWithError("listing failed or short");
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListPage1000FromEmulator)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string listingBody() {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>test-bucket</Name>"
        "<Prefix>list/</Prefix><KeyCount>1000</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>false"
        "</IsTruncated>";
    for (int i = 0; i < kListed; ++i) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "<Contents><Key>list/dir/object-%06d</Key><LastModified>2026-12-17T03:04:05.000Z</LastModified>"
                      "<ETag>&quot;9dd4e461268c8034f5c8564e155c67a6&quot;</ETag><Size>%d</Size>"
                      "<StorageClass>Standard</StorageClass><Type>Normal</Type></Contents>",
                      i, i * 7);
        body += entry;
    }
    return body + "</ListBucketResult>";
}

void BM_ListPage1000Parse(benchmark::State& state) {
    const std::string body = listingBody();
    for (auto _ : state) {
        WdcListObjectsV2InnerResponse response;
        std::string copy = body;
        response.parseXml(copy);
        benchmark::DoNotOptimize(response.getObjectList()->size());
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListPage1000Parse)->Unit(benchmark::kMicrosecond);

void BM_ListPage1000RapidxmlOnly(benchmark::State& state) {
    const std::string body = listingBody();
    for (auto _ : state) {
        std::string copy = body;
        rapidxml::xml_document<char> document;
        document.parse<0>(copy.data());
        int n = 0;
        for (auto* e = document.first_node()->first_node("Contents"); e; e = e->next_sibling("Contents")) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListPage1000RapidxmlOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
