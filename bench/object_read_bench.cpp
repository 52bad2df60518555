// Reading objects and listing pages through the object inner calls against the loopback
// object-store emulator: a 64 MiB whole-object read with the CRC-64 check on and off, next to
// the CRC-64 of the same bytes in memory (ours and liblzma's lzma_crc64, the same CRC-64/XZ)
// and to plain memory bandwidth (memcpy); 1,000-entry listing pages per second, end to end and
// the body parse alone, next to a bare rapidxml parse of the same body.
//
// Vectored reads of 100,000 ranges (600 bytes every 640 bytes, handed over in a shuffled
// order) over the first 61 MiB of the same object: the reader's merge step over the sorted
// list beside std::sort of the same list (the bare cost of ordering it); the whole preadv
// through the reader of a read open (checked, sorted, merged into groups of at most 2 MiB,
// the groups read together) beside one libcurl GET of the whole span on a new connection.
// Goal: the merge costs less than the sort; preadv stays near the one GET of the span.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <lzma.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/io/WdcObjectReaders.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/object/call/WdcGetObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcListObjectsV2InnerCall.h"
#include "wirax-cloud/core/object/response/WdcListObjectsV2InnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStore.h"

namespace {

using wirax::testing::EmulatorProcess;
// 64 MiB is 67,108,864 bytes. The vectored reads and the span GET below stay inside it, so a
// smaller object must still cover kVectorSpan.
constexpr size_t kObjectSize = 64u << 20;
// Seeded keys, page size and items counted per iteration all follow this number. The counts
// written as text in listingBody() do not and have to be changed along with it.
constexpr int kListed = 1000;

// Built once, on first use, by a shift-and-xor generator with a fixed start value, so each run
// works on the same bytes. The same string is the uploaded body and the reference for the memcmp
// checks, so a caller that changed it after the upload would make those checks fail.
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

// Starts the emulator on the first call and keeps it until the process exits. start() answers an
// empty string on success. A throw leaves the static uninitialised, so the next call would try to
// start it again.
EmulatorProcess& store() {
    static std::unique_ptr<EmulatorProcess> process = [] {
        auto p = std::make_unique<EmulatorProcess>("object_store.py");
        const std::string error = p->start();
        if (!error.empty()) throw std::runtime_error("object-store emulator: " + error);
        return p;
    }();
    return *process;
}

// Answers a new options object on each call, so switching the CRC-64 check for one benchmark
// leaves the others as they were.
std::shared_ptr<WdcObjectHttpOptions> kvyOptions(bool crc64) {
    auto o = wirax::testing::callOptions(store().endpoint(), {WDC_OBJECT_TYPE_KVY, 4, "Kvy V4"});
    o->setEnableCrc64(crc64);
    return o;
}

// The static's initialiser makes this run once per process, however many benchmarks call it. If
// the upload throws, the static stays unset and the next caller uploads again. Call it before the
// timing loop, or the first iteration pays for the upload.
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

// Puts 1,000 one-byte objects below "list/", once per process, with the same retry after a throw
// as ensureObject().
void ensureListing() {
    static bool done = [] {
        for (int i = 0; i < kListed; ++i) {
            char key[64];
            // Six padded digits keep the text order of the keys equal to their number order:
            // object-000002 sorts before object-000010.
            std::snprintf(key, sizeof key, "list/dir/object-%06d", i);
            auto status = wirax::testing::rawPut(kvyOptions(false), key, "x", {});
            if (status->code != 0) throw std::runtime_error("put: " + status->toString());
        }
        return true;
    }();
    (void)done;
}

// Arg 0 reads with the CRC-64 check off, arg 1 with it on; the difference between the two is the
// cost of the check. The options, the call and the context are made inside the loop, so their
// setup is part of each measured read.
void BM_GetObject64MiB(benchmark::State& state) {
    const bool crc = state.range(0) != 0;
    ensureObject();
    // Allocated and zero-filled before the loop, so the first touch of its pages is not timed.
    // Each iteration reads into the same memory.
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
// Wall time is reported because much of a read is spent waiting for the emulator, a separate
// process whose work this process's CPU time would not show.
BENCHMARK(BM_GetObject64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The leading 0 is the starting CRC. lzma_crc64 takes the same starting value as its last argument
// instead.
void BM_Crc64Ours(benchmark::State& state) {
    const std::string& bytes = objectBytes();
    for (auto _ : state) benchmark::DoNotOptimize(WcomCrc64::CalcCrc(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}
BENCHMARK(BM_Crc64Ours)->Unit(benchmark::kMillisecond);

void BM_Crc64Lzma(benchmark::State& state) {
    const std::string& bytes = objectBytes();
    // Compared once before timing: the two speeds are only worth setting side by side if both
    // functions give the same value for these bytes.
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
    // The zero fill touches the pages ahead of the loop, so the figure is copying speed without
    // first-use page faults.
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
        // A full page is required, since the rate below counts 1,000 entries per iteration
        // whatever arrived; a short page would pass for a faster one.
        if (!ctx->isOk() || call.getResponse()->getObjectList()->size() != kListed)
            state.SkipWithError("listing failed or short");
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListPage1000FromEmulator)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds a page in memory with the key names ensureListing() uses, so the parse can be timed with
// no exchange. The quotes around each ETag are written as entities, which gives the parser text to
// decode as well as tags to split.
std::string listingBody() {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult><Name>test-bucket</Name>"
        "<Prefix>list/</Prefix><KeyCount>1000</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>false"
        "</IsTruncated>";
    for (int i = 0; i < kListed; ++i) {
        char entry[512];
        // Entry 999, for example, gets the key list/dir/object-000999 and the size 6993.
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
        // Each iteration parses a fresh copy. The bare rapidxml run below makes the same copy, so
        // the gap between the two results comes from what parseXml does beyond that parse.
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
        // rapidxml parses in place: it writes terminators and decoded entities into the buffer, so
        // a parsed buffer cannot be parsed again. Its nodes point into this string, which
        // therefore has to outlive the document.
        std::string copy = body;
        rapidxml::xml_document<char> document;
        document.parse<0>(copy.data());
        int n = 0;
        // The first node is the ListBucketResult root; its Contents children are walked by name,
        // which skips the Name, Prefix and count elements before them.
        for (auto* e = document.first_node()->first_node("Contents"); e; e = e->next_sibling("Contents")) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListPage1000RapidxmlOnly)->Unit(benchmark::kMicrosecond);

constexpr int kVectorRanges = 100000;
constexpr int64_t kVectorLength = 600;
constexpr int64_t kVectorStride = 640;
// End of the last range: 99,999 * 640 + 600 = 63,999,960 bytes, which fits in the 67,108,864-byte
// object. Neighbouring ranges leave a gap of 40 bytes.
constexpr int64_t kVectorSpan = (kVectorRanges - 1) * kVectorStride + kVectorLength;
using RangeList = std::vector<std::shared_ptr<WdoPreadRange>>;

// The 100,000 ranges in a fixed shuffled order, each with its own 600 bytes of memory.
const RangeList& shuffledRanges() {
    // One block of 60,000,000 bytes backs all the ranges. The ranges hold raw pointers into it, so
    // it is static like the list, and declared first because the list's initialiser uses it.
    static std::vector<char> memory(static_cast<size_t>(kVectorRanges * kVectorLength));
    static const RangeList ranges = [] {
        RangeList out;
        for (int i = 0; i < kVectorRanges; ++i) {
            auto r = std::make_shared<WdoPreadRange>();
            // Offsets in the object advance by 640 but places in memory by 600, so the buffers are
            // packed: range 3 reads at offset 1,920 into byte 1,800 of the block.
            r->offset = i * kVectorStride;
            r->length = kVectorLength;
            r->buffer = memory.data() + i * kVectorLength;
            out.push_back(std::move(r));
        }
        // The fixed seed gives the same order on each run, so results can be compared between
        // runs.
        std::shuffle(out.begin(), out.end(), std::mt19937_64(11));
        return out;
    }();
    // Copying this list copies the shared pointers only; each copy still refers to the same ranges
    // and the same buffers.
    return ranges;
}

// Offset decides, length breaks ties. The offsets in this list are all different, so the tie-break
// does not come into play here.
bool byOffsetThenLength(const std::shared_ptr<WdoPreadRange>& a, const std::shared_ptr<WdoPreadRange>& b) {
    return a->offset != b->offset ? a->offset < b->offset : a->length < b->length;
}

void BM_PreadvMergeStep100k(benchmark::State& state) {
    RangeList sorted = shuffledRanges();
    // Sorted once, ahead of the loop, so only the merge is timed; BM_StdSortRanges100k measures
    // the sort by itself.
    std::sort(sorted.begin(), sorted.end(), byOffsetThenLength);
    size_t groups = 0;
    for (auto _ : state) {
        auto merged = WdcCommonReader::mergeRanges(sorted, 16384, 2097152);
        groups = merged.size();
        benchmark::DoNotOptimize(merged.data());
    }
    state.SetItemsProcessed(state.iterations() * kVectorRanges);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_PreadvMergeStep100k)->Unit(benchmark::kMicrosecond);

void BM_StdSortRanges100k(benchmark::State& state) {
    RangeList list;
    for (auto _ : state) {
        state.PauseTiming();
        // The shuffled order is restored off the clock, because the previous iteration left the
        // list sorted and sorting it again would measure a different case.
        list = shuffledRanges();
        state.ResumeTiming();
        std::sort(list.begin(), list.end(), byOffsetThenLength);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kVectorRanges);
}
BENCHMARK(BM_StdSortRanges100k)->Unit(benchmark::kMicrosecond);

// Opens the 64 MiB object through the store's own open path and answers its reader, or null when
// the store, the open call or the open itself fails. Each call opens a new reader on one shared
// store, which the static keeps alive after the return.
std::shared_ptr<WdcReader> spanReader() {
    static std::shared_ptr<WdoStore> objects;
    ensureObject();
    WdcBuiltinKinds::registerAll();
    if (!objects) objects = wirax::testing::objectStore("kvy", store().endpoint());
    if (!objects) return nullptr;
    auto io = objects->getIOOperation();
    auto ctx = objects->createStoreHandleCtx(nullptr);
    auto options = io->openOptions(ctx);
    options->path = wirax::testing::callStr("kvy://test-bucket/bench/64MiB");
    options->flags = 0x10000;
    auto call = io->openCall(ctx, options);
    if (!call) return nullptr;
    objects->perform(ctx, call);
    // The result is read only after perform() has run the call. The cast gives null for a missing
    // result or one of another type, which is why the pointer is tested before its reader is
    // taken.
    auto opened = std::dynamic_pointer_cast<WdcIOContext>(call->result);
    return opened && ctx->isOk() ? opened->reader : nullptr;
}

void BM_Preadv100k(benchmark::State& state) {
    auto reader = spanReader();
    if (!reader) return state.SkipWithError("the reader did not open");
    RangeList list;
    size_t gets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration hands over the shuffled order afresh, copied while the clock is stopped.
        list = shuffledRanges();
        const auto mark = store().journal().mark();
        state.ResumeTiming();
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        int64_t total = 0;
        reader->preadv(ctx, list, total);
        if (!ctx->isOk()) return state.SkipWithError(ctx->getStatus()->toString().c_str());
        state.PauseTiming();
        // Counts the GETs the emulator logged since the mark, off the clock. The sum over all
        // iterations is divided at the end, so the counter is GETs per preadv.
        gets += store().journal().after(mark).countMethod("GET");
        state.ResumeTiming();
    }
    const std::string& bytes = objectBytes();
    // Contents are compared once, after the loop, so the check costs no measured time.
    for (const auto& r : list) {
        if (std::memcmp(r->buffer, bytes.data() + r->offset, static_cast<size_t>(r->length)) != 0) {
            return state.SkipWithError("a range holds the wrong bytes");
        }
    }
    state.SetItemsProcessed(state.iterations() * kVectorRanges);
    // Counts the whole span of 63,999,960 bytes, gaps included, rather than the 60,000,000 asked
    // for, so the rate can be set directly against BM_CurlGetSpan.
    state.SetBytesProcessed(state.iterations() * kVectorSpan);
    state.counters["GETs"] = static_cast<double>(gets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Preadv100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One GET of the span the 100,000 ranges cover, into memory, on a new connection.
void BM_CurlGetSpan(benchmark::State& state) {
    ensureObject();
    std::vector<char> memory(static_cast<size_t>(kVectorSpan));
    struct Sink {
        char* at;
        char* end;
        static size_t write(char* data, size_t size, size_t count, void* self) {
            auto* s = static_cast<Sink*>(self);
            const size_t n = size * count;
            // Returning fewer bytes than were offered makes libcurl end the transfer with an
            // error. A body longer than the span, such as the whole object sent in spite of the
            // Range header, is thus refused before it runs past the buffer.
            if (n > static_cast<size_t>(s->end - s->at)) return 0;
            std::memcpy(s->at, data, n);
            s->at += n;
            return n;
        }
    };
    const std::string url = "http://" + store().endpoint() + "/test-bucket/bench/64MiB";
    // HTTP byte ranges include their last byte, so 63,999,960 bytes are asked for as 0-63999959.
    const std::string range = "0-" + std::to_string(kVectorSpan - 1);
    for (auto _ : state) {
        // A new handle per iteration starts without open connections, and its cleanup closes the
        // one it made, so each GET pays for connecting.
        CURL* curl = curl_easy_init();
        Sink sink{memory.data(), memory.data() + memory.size()};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // libcurl signs the request itself, taking the key pair from CURLOPT_USERPWD.
        curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, "aws:amz:cn-test:s3");
        curl_easy_setopt(curl, CURLOPT_USERPWD, "test-ak:test-sk");
        // The range goes in as a header of its own, so that it is signed like the others.
        curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        // curl_slist_append copies the text, so the temporary string may go at once. The list
        // itself must last through the transfer and is freed after the handle.
        headers = curl_slist_append(headers, ("Range: bytes=" + range).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink::write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        long status = 0;
        // Success takes a finished transfer, a 2xx status (206 / 100 is 2) and a buffer filled to
        // its last byte, so a short body fails too. If the transfer fails, the status is not asked
        // for and stays 0 in the message.
        const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status / 100 == 2 &&
                        sink.at == sink.end;
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        if (!ok) {
            // An error body lands in the same buffer as data would, so its first 400 bytes at most
            // are put into the message.
            const std::string answer(memory.data(),
                                     std::min<size_t>(400, static_cast<size_t>(sink.at - memory.data())));
            return state.SkipWithError(("curl GET failed, status " + std::to_string(status) + ": " + answer).c_str());
        }
    }
    // Checks the bytes of the last GET, outside the timed loop.
    if (std::memcmp(memory.data(), objectBytes().data(), memory.size()) != 0) {
        return state.SkipWithError("the span holds the wrong bytes");
    }
    state.SetBytesProcessed(state.iterations() * kVectorSpan);
}
BENCHMARK(BM_CurlGetSpan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
