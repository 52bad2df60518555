// The object readers, their ranged reads, read-ahead source and metrics sink, end to end
// against the object-store emulator in both dialects, through the object store's open call.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcObjectReaders.h"
#include "wirax-cloud/core/io/WdcPrefetcher.h"
#include "wirax-cloud/core/io/WdcPrereadMetrics.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcReaderContext.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

using wirax::testing::callStr;

namespace {

// Records what reaches the metrics service, per name and label.
struct ReaderMetricsRecorder : WdoMetricsService {
    // The inherited level_ is the knob the metrics test turns: it builds recorders at 0, 2 and 3,
    // and expects stream counters to arrive from the last one only.
    explicit ReaderMetricsRecorder(int level) { level_ = level; }
    void incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                    int value) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The key is name, numeric type and first label joined with bars, for example
        // "wiraxsdk_stream_getObject_count|1|stream-a". Without labels it ends in a bare bar, and
        // labels after the first are ignored. Values add up, so repeated calls show as a sum.
        counters[name + "|" + std::to_string(type) + "|" + (labels.empty() ? "" : labels.front())] += value;
    }
    void setGauge(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                  double value) override {
        std::lock_guard<std::mutex> lock(mutex);
        // A gauge keeps its latest value only. Whether the key exists at all tells a test that the
        // call arrived.
        gauges[name + "|" + std::to_string(type) + "|" + (labels.empty() ? "" : labels.front())] = value;
    }
    int64_t counter(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        // Looks before indexing, because operator[] would insert the missing key. A counter that
        // was never reported reads as 0, which the tests at low levels rely on.
        return counters.count(key) ? counters[key] : 0;
    }
    std::mutex mutex;
    std::map<std::string, int64_t> counters;
    std::map<std::string, double> gauges;
};

// Puts a service in the place of the process-wide one for the life of the object, then puts the
// former one back. Scopes must end in the reverse order of their start, as locals do, or an older
// service would be restored over a newer one.
class ReaderMetricsScope {
public:
    explicit ReaderMetricsScope(std::shared_ptr<WdoMetricsService> service) {
        auto& core = WdoStoreCore::getInstance();
        core.getMetricsService();
        // One lock covers both the saving and the replacing, so no other holder of this mutex can
        // change the service in between and have its change lost on restore.
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        saved_ = core.metricsService;
        core.metricsService = std::move(service);
    }
    ~ReaderMetricsScope() {
        auto& core = WdoStoreCore::getInstance();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        core.metricsService = saved_;
    }

private:
    std::shared_ptr<WdoMetricsService> saved_;
};

// Makes repeatable test bytes with a linear congruential generator modulo 2^32. The same seed
// gives the same sequence, and a shorter text is a prefix of a longer one. For seed 7 the first
// state is 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61, so the text starts with
// '='.
std::string readerBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t x = seed;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after very few steps,
        // which could hide bytes read from a wrong offset.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Builds a range whose target is a new string appended to memory. The range holds only a raw
// pointer into that string, so memory must outlive the range, and the string must stay where it
// is.
std::shared_ptr<WdoPreadRange> vectorRange(int64_t offset, int64_t length, std::vector<std::string>& memory) {
    // The 0x7f fill marks bytes nobody has written. Tests of refused or failed reads compare
    // against it to show that the buffer was left alone.
    memory.emplace_back(static_cast<size_t>(length), '\x7f');
    auto r = std::make_shared<WdoPreadRange>();
    r->offset = offset;
    r->length = length;
    r->buffer = memory.back().data();
    return r;
}

std::string ctxMessage(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto m = ctx->getErrMsg();
    // A context without a message gives an empty text, so this can be streamed into an assertion
    // whatever the outcome was.
    return m ? *m : "";
}

}  // namespace

class WdcObjectReadersEmulatorTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        // Another suite may have left its own streams in the table: the real readers here.
        auto& factory = WdcIoStreamFactory::instance();
        factory.commonReader = nullptr;
        factory.appendableReader = nullptr;
        wdcRegisterObjectReaders();
    }
    void TearDown() override { WdcIoStreamFactory::instance() = saved_; }

    static const wirax::testing::CallSigner& signer(const std::string& scheme) {
        // Any scheme other than "kvy" gets entry 3; the tests here pass only "kvy" and "s3".
        return wirax::testing::kCallSigners[scheme == "kvy" ? 0 : 3];
    }
    std::shared_ptr<WdcObjectHttpOptions> options(const std::string& scheme) {
        return wirax::testing::callOptions(emulator().endpoint(), signer(scheme));
    }
    void put(const std::string& scheme, const std::string& key, const std::string& body) {
        auto status = wirax::testing::rawPut(options(scheme), key, body, {});
        // A fatal assertion returns from this helper only. The calling test is marked as failed
        // but runs on, so later failures in it may merely follow from this one.
        ASSERT_EQ(status->code, 0) << status->toString();
    }
    std::shared_ptr<WdoStore> store(const std::string& scheme, std::map<std::string, std::string> settings = {}) {
        return wirax::testing::objectStore(scheme, emulator().endpoint(), std::move(settings));
    }
    // The reader of a read open of the path, or null with the failure in a test expectation.
    std::shared_ptr<WdcReader> open(const std::shared_ptr<WdoStore>& s, const std::string& path) {
        // Goes the way a client does: the operation makes a context, options and a call, the store
        // performs the call, and the reader is taken out of the call's result. The context handed
        // to perform is the one that receives the status.
        auto io = s->getIOOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto opts = io->openOptions(ctx);
        opts->path = callStr(path);
        opts->flags = 0x10000;
        auto call = io->openCall(ctx, opts);
        if (!call) return nullptr;
        s->perform(ctx, call);
        // A fatal assertion cannot be used here, since those need a function returning void.
        // Callers therefore check the returned reader themselves.
        EXPECT_TRUE(ctx->isOk()) << ctxMessage(ctx);
        // The cast gives null both for a missing result and for one of another type, and either
        // way the caller receives a null reader.
        auto opened = std::dynamic_pointer_cast<WdcIOContext>(call->result);
        return opened ? opened->reader : nullptr;
    }
    // The journal also holds GETs sent earlier in the test, so callers take the count before and
    // after a step and compare the two.
    size_t gets() const { return emulator().journal().countMethod("GET"); }
    // A fresh context for each read keeps the status of one from being mistaken for that of the
    // next.
    std::shared_ptr<WdoStoreHandleCtx> ctx() { return std::make_shared<WdcStoreHandleCtx>(); }

    // Copied while gtest constructs the fixture, which happens before SetUp changes the table.
    // TearDown assigns the copy back whole, so later suites find the streams they had.
    WdcIoStreamFactory saved_ = WdcIoStreamFactory::instance();
};

// Sequential, positional and vectored reads give back every byte, in both dialects.
TEST_F(WdcObjectReadersEmulatorTest, ObjectsReadBackByteForByteSequentiallyPositionallyAndVectored) {
    // 307217 bytes: the extra 17 keep the end of the object off any round block boundary.
    const std::string body = readerBytes(300 * 1024 + 17, 7);
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        put(scheme, "rd/obj", body);
        auto s = store(scheme);
        auto reader = open(s, scheme + "://test-bucket/rd/obj");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->getFileLength(ctx()), static_cast<int64_t>(body.size()));

        // Sequential: uneven pieces to the end, then the end itself.
        std::string seq;
        // The pieces grow as 1, 4, 13, 40 and so on. When each is filled, the first eleven add up
        // to 132854 bytes, and the twelfth, 265720 long, asks for more than the 174363 that
        // remain. One loop thus covers tiny reads, large ones and a read across the end.
        for (int64_t piece = 1;; piece = piece * 3 + 1) {
            std::string chunk(static_cast<size_t>(piece), '\0');
            int64_t n = 0;
            auto c = ctx();
            reader->read(c, piece, chunk.data(), n);
            ASSERT_TRUE(c->isOk()) << ctxMessage(c);
            // The end is a negative count with a good status. A short count is not the end: the
            // loop appends it and reads again.
            if (n < 0) break;
            seq.append(chunk, 0, static_cast<size_t>(n));
        }
        // Compared as a bool so that a mismatch prints the size reached and not two texts of 300
        // KB.
        EXPECT_TRUE(seq == body) << seq.size();

        // Positional reads at the start, across the middle and to the last byte.
        for (auto [offset, length] : std::vector<std::pair<int64_t, int64_t>>{
                 {0, 1}, {5, 70000}, {static_cast<int64_t>(body.size()) - 9, 9}, {123456, 1}}) {
            std::string got(static_cast<size_t>(length), '\0');
            int64_t n = 0;
            auto c = ctx();
            reader->pread(c, offset, length, got.data(), n);
            ASSERT_TRUE(c->isOk()) << ctxMessage(c);
            EXPECT_EQ(n, length);
            EXPECT_TRUE(got == body.substr(static_cast<size_t>(offset), static_cast<size_t>(length))) << offset;
        }

        // Vectored, out of order, overlapping and contained ranges.
        std::vector<std::string> memory;
        // Room for all six strings up front. A short string may keep its bytes inside the string
        // object, so growing the vector would move them and leave the ranges pointing at freed
        // memory.
        memory.reserve(8);
        std::vector<std::shared_ptr<WdoPreadRange>> ranges = {
            vectorRange(200000, 100, memory), vectorRange(10, 5000, memory),
            vectorRange(100, 50, memory),     vectorRange(0, 30, memory),
            vectorRange(4000, 3000, memory),  vectorRange(static_cast<int64_t>(body.size()) - 1, 1, memory)};
        const size_t before = gets();
        int64_t total = 0;
        auto c = ctx();
        // Sorted, the ranges from 0, 10, 100 and 4000 overlap up to 7000. The gaps after that,
        // 193000 bytes to 200000 and 107116 bytes from 200100 to 307216, are too wide to be read
        // through.
        reader->preadv(c, ranges, total);
        ASSERT_TRUE(c->isOk()) << ctxMessage(c);
        // [0,7000) is one group, 200000 and the last byte are groups of their own.
        EXPECT_EQ(gets() - before, 3u);
        // The call sorts the caller's own vector by offset and then by length. Callers must not
        // count on their order afterwards, though each range still carries its own buffer.
        for (size_t i = 1; i < ranges.size(); ++i) {
            EXPECT_TRUE(ranges[i - 1]->offset < ranges[i]->offset ||
                        (ranges[i - 1]->offset == ranges[i]->offset && ranges[i - 1]->length <= ranges[i]->length));
        }
        for (const auto& r : ranges) {
            EXPECT_EQ(std::string(r->buffer, static_cast<size_t>(r->length)),
                      body.substr(static_cast<size_t>(r->offset), static_cast<size_t>(r->length)))
                << r->offset;
        }
    }
}

// The merge rule: a gap of the minimum seek size still merges, one byte more does not; the
// maximum merged size is inclusive; a contained range never shortens its group.
TEST_F(WdcObjectReadersEmulatorTest, VectoredRangesMergeByGapAndSize) {
    // Worked through: the first range ends at 10, so a start of 16394 leaves a gap of exactly
    // 16384 and merges into 16404 bytes, while 16395 does not. 1000 + 2096152 gives 2097152 and
    // still merges; one byte more stays apart. A single range above the maximum is kept whole, not
    // split. Ranges of length zero vanish and do not break up their neighbours.
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> ranges;  // sorted
        std::vector<std::pair<int64_t, int64_t>> groups;
    } cases[] = {
        {{{0, 10}, {16394, 10}}, {{0, 16404}}},
        {{{0, 10}, {16395, 10}}, {{0, 10}, {16395, 10}}},
        {{{0, 100}, {10, 5}}, {{0, 100}}},
        {{{0, 1000}, {1000, 2097152 - 1000}}, {{0, 2097152}}},
        {{{0, 1000}, {1000, 2097152 - 999}}, {{0, 1000}, {1000, 2097152 - 999}}},
        {{{0, 3000000}}, {{0, 3000000}}},
        {{}, {}},
        {{{5, 0}, {100, 0}}, {}},
        {{{0, 10}, {50, 0}, {60, 10}}, {{0, 70}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> memory;
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        // No buffer is set, as offsets and lengths alone decide the groups.
        for (auto [o, l] : c.ranges) {
            auto r = std::make_shared<WdoPreadRange>();
            r->offset = o;
            r->length = l;
            ranges.push_back(r);
        }
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const auto& g : WdcCommonReader::mergeRanges(ranges, 16384, 2097152)) got.emplace_back(g.start, g.length);
        EXPECT_EQ(got, c.groups);
    }
}

// Refused before anything is sent: negative ranges, ranges past the end (also where the sum
// would overflow), a null buffer.
TEST_F(WdcObjectReadersEmulatorTest, BadRangesAreRefusedBeforeAnyRequest) {
    put("kvy", "bad/obj", readerBytes(1000, 3));
    auto s = store("kvy");
    auto reader = open(s, "kvy://test-bucket/bad/obj");
    ASSERT_TRUE(reader);
    // The object has 1000 bytes. Negative values give 4120 and ranges past the end 1001: 991 + 10
    // is one byte too far. In the last two cases offset + length does not fit in an int64_t, so a
    // check that simply adds them could not be relied on to refuse them.
    struct Case {
        int64_t offset;
        int64_t length;
        int code;
    } cases[] = {
        {-1, 10, 4120},       {0, -5, 4120}, {991, 10, 1001}, {1, 1000, 1001}, {INT64_MAX - 5, 10, 1001},
        {5, INT64_MAX, 1001},
    };
    // Sixteen bytes are enough even for the huge lengths, because a refused range must never be
    // written.
    char sink[16] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        const size_t before = gets();
        std::vector<std::string> memory;
        auto r = std::make_shared<WdoPreadRange>();
        r->offset = c.offset;
        r->length = c.length;
        r->buffer = sink;
        // A good range travels with each bad one. It must stay unfilled as well, which shows that
        // the whole list is checked before any part of it is read.
        std::vector<std::shared_ptr<WdoPreadRange>> ranges = {vectorRange(0, 10, memory), r};
        auto cv = ctx();
        int64_t total = 0;
        reader->preadv(cv, ranges, total);
        EXPECT_EQ(cv->getStatus()->code, c.code) << ctxMessage(cv);
        EXPECT_EQ(gets(), before);
        EXPECT_EQ(memory[0], std::string(10, '\x7f'));
    }
    // The last byte is inside, one further is not.
    std::vector<std::string> memory;
    std::vector<std::shared_ptr<WdoPreadRange>> edge = {vectorRange(990, 10, memory)};
    auto ok = ctx();
    int64_t total = 0;
    reader->preadv(ok, edge, total);
    EXPECT_TRUE(ok->isOk()) << ctxMessage(ok);
    std::vector<std::shared_ptr<WdoPreadRange>> nullBuffer = {std::make_shared<WdoPreadRange>()};
    // The length makes the range ask for bytes; an empty one would have nothing to write to the
    // null buffer.
    nullBuffer[0]->length = 4;
    auto refused = ctx();
    reader->preadv(refused, nullBuffer, total);
    EXPECT_EQ(refused->getStatus()->code, 4120);
}

// Empty, truncated, too long and failing answers fail the read; none passes as success.
TEST_F(WdcObjectReadersEmulatorTest, WrongAnswersFailEveryKindOfRead) {
    const std::string body = readerBytes(40000, 11);
    put("kvy", "wa/obj", body);
    // The rules below answer every attempt alike, so retries could only make the test longer.
    auto s = store("kvy", {{"fs.wdo.retry.count", "0"}});
    auto reader = open(s, "kvy://test-bucket/wa/obj");
    ASSERT_TRUE(reader);
    // Every rule answers each GET of the object (the key is escaped in some paths).
    const std::string rule = R"({"method": "GET", "path_regex": "wa%2Fobj|wa/obj", "count": -1, )";
    // In order: a 200 with no body, a 206 that promises 100 bytes and stops after ten, a complete
    // 206 for only ten of the bytes asked, a server error, and a dropped connection. In the raw
    // literals, \r\n stays an escape for the JSON parser to turn into line ends.
    const std::string answers[] = {
        rule + R"("status": 200, "body": ""})",
        rule + R"("raw": "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/40000\r\n)"
               R"(Content-Length: 100\r\n\r\n0123456789"})",
        rule + R"("status": 206, "body": "0123456789", "reply_headers": {"Content-Range": "bytes 100-109/40000"}})",
        rule + R"("status": 500})",
        rule + R"("drop": true})",
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(emulator().addFault(answer));
        std::string got(100, '\0');
        // A value no read would report, so finding it unchanged proves that a failed read leaves
        // the count alone.
        int64_t n = -7;
        auto c = ctx();
        reader->pread(c, 100, 100, got.data(), n);
        EXPECT_FALSE(c->isOk());
        EXPECT_EQ(n, -7);
        std::vector<std::string> memory;
        // The two ranges lie within [100,200), ten bytes apart, which is the span the first
        // prepared 206 claims to answer.
        std::vector<std::shared_ptr<WdoPreadRange>> ranges = {vectorRange(100, 50, memory),
                                                              vectorRange(160, 40, memory)};
        auto cv = ctx();
        int64_t total = -7;
        reader->preadv(cv, ranges, total);
        EXPECT_FALSE(cv->isOk());
        EXPECT_EQ(memory[0], std::string(50, '\x7f'));
        // The rule never runs out by itself, so it has to go before the next answer is installed.
        emulator().reset();
    }
}

// A group's range outside its span is refused, never filled from the start of the page.
TEST_F(WdcObjectReadersEmulatorTest, AGroupNeverFillsARangeFromOutsideItsSpan) {
    const std::string body = readerBytes(5000, 5);
    put("kvy", "sp/obj", body);
    // Built directly and not through an open, so that the test can hand over a group that does not
    // fit its span.
    auto context =
        std::make_shared<WdcReaderContext>(callStr("kvy://test-bucket/sp/obj"), options("kvy"), callStr("u"), 5000);
    std::vector<std::string> memory;
    auto group = std::make_shared<std::vector<std::shared_ptr<WdoPreadRange>>>();
    group->push_back(vectorRange(90, 20, memory));  // starts below the span
    group->push_back(vectorRange(120, 10, memory));
    const size_t before = gets();
    std::shared_ptr<WdoHandleCtx> c = std::make_shared<WdcStoreHandleCtx>();
    // The call returns a lazy coroutine; syncAwait runs it and blocks until its outcome is in the
    // context.
    fluxcoro::coro::syncAwait(context->lazyPreadBackend(c, 100, 100, group));
    EXPECT_EQ(c->getStatus()->code, 4120);
    EXPECT_EQ(gets(), before);
    EXPECT_EQ(memory[0], std::string(20, '\x7f'));
    // Inside the span, each range gets its own bytes and the rest of the span is dropped.
    (*group)[0]->offset = 100;
    c = std::make_shared<WdcStoreHandleCtx>();
    // The same group is used again with its first range moved to [100,120), so the earlier refusal
    // must have left the ranges usable.
    fluxcoro::coro::syncAwait(context->lazyPreadBackend(c, 100, 100, group));
    ASSERT_TRUE(c->isOk()) << *c->getErrMsg();
    EXPECT_EQ(memory[0], body.substr(100, 20));
    EXPECT_EQ(memory[1], body.substr(120, 10));
}

// The stream's counters go to its own label, only above level 2, and count failures too.
TEST_F(WdcObjectReadersEmulatorTest, RangedReadsCountPerStreamAboveLevelTwo) {
    put("kvy", "mt/obj", readerBytes(3000, 9));
    // 2 is the highest level that stays silent and 3 the lowest that reports.
    for (int level : {0, 2, 3}) {
        SCOPED_TRACE(level);
        auto recorder = std::make_shared<ReaderMetricsRecorder>(level);
        // Installed before the reader contexts and the sink exist, so they find the recorder
        // whenever they look the service up. As locals are destroyed in reverse, it is also
        // removed after them.
        ReaderMetricsScope scope(recorder);
        WdcReaderContext a(callStr("kvy://test-bucket/mt/obj"), options("kvy"), callStr("stream-a"), 3000);
        // This key is never stored, so its GET fails. The stated length of 3000 lets the range
        // [0,100) through the check against the end, so the request really goes out and is
        // counted.
        WdcReaderContext b(callStr("kvy://test-bucket/mt/nothing"), options("kvy"), callStr("stream-b"), 3000);
        std::string got(100, '\0');
        a.preadBackend(std::make_shared<WdcStoreHandleCtx>(), got.data(), 0, 100);
        auto failed = std::make_shared<WdcStoreHandleCtx>();
        b.preadBackend(failed, got.data(), 0, 100);
        EXPECT_FALSE(failed->isOk());
        // Serves as a factor for the expected values: 100 * on is 100 bytes at level 3 and 0
        // below.
        const int64_t on = level > 2 ? 1 : 0;
        EXPECT_EQ(recorder->counter("wiraxsdk_stream_getObject_count|1|stream-a"), on);
        EXPECT_EQ(recorder->counter("wiraxsdk_stream_read_total_count|1|stream-a"), on);
        EXPECT_EQ(recorder->counter("wiraxsdk_stream_read_total_bytes|1|stream-a"), 100 * on);
        EXPECT_EQ(recorder->counter("wiraxsdk_stream_getObject_count|1|stream-b"), on);
        // The sink: kind 0 without a label, kind 1 with the stream's, any other kind nowhere.
        WdcPrereadMetrics sink(callStr("stream-a"));
        sink.setGauge(WDO_METRICS_STATIC, "wiraxsdk_prefetch_thread_pool_queue_size", 2, 3);
        sink.setGauge(static_cast<WdoMetricsType>(2), "wiraxsdk_prefetch_coroutine_count", 5, 0);
        EXPECT_EQ(recorder->gauges.count("wiraxsdk_prefetch_thread_pool_queue_size|0|"), static_cast<size_t>(on));
        EXPECT_EQ(recorder->gauges.count("wiraxsdk_prefetch_coroutine_count|2|"), 0u);
        EXPECT_EQ(*sink.getUUID(), "stream-a");
    }
}

// The prefetcher reads exactly the asked range, or fails; one whose path does not parse fails
// every request without sending anything.
TEST_F(WdcObjectReadersEmulatorTest, PrefetcherReadsExactRangesAndRefusesAnUnparsedPath) {
    const std::string body = readerBytes(9000, 13);
    put("kvy", "pf/obj", body);
    auto metrics = std::make_shared<WdcPrereadMetrics>(callStr("pf-stream"));
    WdcPrefetcher good(options("kvy"), callStr("kvy://test-bucket/pf/obj"));
    std::string got(500, '\0');
    std::shared_ptr<WdoHandleCtx> c = std::make_shared<WdcStoreHandleCtx>();
    good.fetch(c, 1000, 500, got.data(), metrics);
    ASSERT_TRUE(c->isOk()) << *c->getErrMsg();
    EXPECT_EQ(got, body.substr(1000, 500));
    // Past the end of the object: a short answer is a failure.
    c = std::make_shared<WdcStoreHandleCtx>();
    // [8800,9300) holds only 200 bytes of the 9000-byte object. The caller gets a failure and not
    // a partial buffer.
    good.fetch(c, 8800, 500, got.data(), metrics);
    EXPECT_FALSE(c->isOk());

    // Respectively: neither bucket nor key, a bucket alone, no scheme, and an empty key after the
    // slash.
    for (const char* path : {"kvy://", "kvy://test-bucket", "not a url at all", "kvy://test-bucket/"}) {
        SCOPED_TRACE(path);
        WdcPrefetcher bad(options("kvy"), callStr(path));
        const size_t before = gets();
        c = std::make_shared<WdcStoreHandleCtx>();
        bad.fetch(c, 0, 10, got.data(), metrics);
        EXPECT_EQ(c->getStatus()->code, 4112);
        c = std::make_shared<WdcStoreHandleCtx>();
        // Submission itself refuses by returning no task, so the caller learns of the bad path
        // without waiting on a buffer.
        EXPECT_FALSE(bad.submitPrefetchTask(c, 0, 10, metrics));
        EXPECT_FALSE(c->isOk());
        EXPECT_EQ(gets(), before);
    }

    // A task: the buffer after a good read, the exchange's failure after a bad one.
    c = std::make_shared<WdcStoreHandleCtx>();
    auto task = good.submitPrefetchTask(c, 2000, 300, metrics);
    ASSERT_TRUE(task) << *c->getErrMsg();
    auto buffer = task->getBuffer(c, metrics);
    ASSERT_TRUE(buffer) << *c->getErrMsg();
    auto data = buffer->getPageData(c);
    // Only the first 300 bytes are compared, so a page larger than the request would pass too.
    EXPECT_EQ(data->view().substr(0, 300), body.substr(2000, 300));
    c = std::make_shared<WdcStoreHandleCtx>();
    // Submitting succeeds although [8900,9200) runs past the end at 9000. The failure appears only
    // when the buffer is asked for, so a caller has to check both steps.
    auto late = good.submitPrefetchTask(c, 8900, 300, metrics);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->getBuffer(c, metrics));
    EXPECT_FALSE(c->isOk());
    // This compares pointers, not texts: the task holds the very id string of the metrics sink.
    EXPECT_EQ(std::dynamic_pointer_cast<WdcPrefetchTask>(late)->uuid(), metrics->getUUID());
}

// An appendable object's reader learns the new length when a read passes the known end.
TEST_F(WdcObjectReadersEmulatorTest, AppendableObjectsRefreshTheirLength) {
    const std::string first = readerBytes(4000, 21);
    // The longer body starts with the old one, as after an append, so bytes below the old end stay
    // the same.
    const std::string grown = first + readerBytes(3000, 22);
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        put(scheme, "ap/obj", first);
        auto s = store(scheme, {{"fs.wdo.append.enable", "true"}});
        auto reader = open(s, scheme + "://test-bucket/ap/obj");
        ASSERT_TRUE(reader);
        // Replaced after the open, so the reader still believes in 4000 bytes. Asking for the
        // length does not refresh it, as the next check shows.
        put(scheme, "ap/obj", grown);
        EXPECT_EQ(reader->getFileLength(ctx()), 4000);
        std::string got(2000, '\0');
        int64_t n = 0;
        auto c = ctx();
        // [4500,6500) starts beyond the known end, which makes the reader look up the length again
        // before it decides that the range is bad.
        reader->pread(c, 4500, 2000, got.data(), n);
        ASSERT_TRUE(c->isOk()) << ctxMessage(c);
        EXPECT_EQ(n, 2000);
        EXPECT_EQ(got, grown.substr(4500, 2000));
        EXPECT_EQ(reader->getFileLength(ctx()), 7000);
        // Sequential reads see the new length through read-ahead too.
        c = ctx();
        reader->seek(c, 6000);
        reader->read(c, 2000, got.data(), n);
        ASSERT_TRUE(c->isOk()) << ctxMessage(c);
        // Only 1000 of the 2000 bytes asked lie between 6000 and 7000, so the read is short yet
        // successful. The rest of the buffer is not compared, since it may hold bytes of the
        // earlier read.
        EXPECT_EQ(n, 1000);
        EXPECT_EQ(got.substr(0, 1000), grown.substr(6000, 1000));
    }
}
