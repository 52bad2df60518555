// The read-ahead's seams: a prefetcher's submission through the IO buffer pool, a task's
// completion wait and page check, the metrics sink that forwards to the metrics service,
// and the controller front's choice of kind.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPrefetchMetrics.h"
#include "wirax-store/core/io/WcomPrereadController.h"
#include "wirax-store/core/io/WcomPrereadControllerFixedBlockImpl.h"
#include "wirax-store/core/io/WcomRange.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/tests/PrefetchTestSource.h"
#include "wirax-store/tests/StoreCoreScopes.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;

// The error message may be a null pointer; mapping null to an empty string lets callers compare or
// stream the result without a check of their own.
std::string pfMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : "";
}

// Ranges are written as start and end, the end not included. Order goes by start and then by end.
TEST(WcomRangeTest, PrintsOrdersAndOverlaps) {
    using R = WcomRange<int64_t>;
    // The figure after the tilde is the number of bytes covered, 1048576 - 0.
    EXPECT_EQ(R({0, 1048576}).toString(), "[0,1048576)~1048576");
    // The start decides even though the first range ends later, at 9 against 2.
    EXPECT_LT(R({0, 9}), R({1, 2}));
    // Equal starts leave the decision to the ends, 2 before 3.
    EXPECT_LT(R({1, 2}), R({1, 3}));
    // Offset 3 is the one position both ranges hold.
    EXPECT_TRUE(R({0, 4}).overlaps(R({3, 8})));
    EXPECT_FALSE(R({0, 4}).overlaps(R({4, 8}))) << "half-open: touching ranges do not overlap";
    EXPECT_TRUE(R({5, 5}).empty());
}

// The pool of 1000 cannot hold a 4096-byte range, so the submission has to be turned down while
// reserving memory, before any task reaches the source.
TEST(WcomPrefetcherTest, SubmissionWithoutRoomFailsAtOnceAndNeverReachesTheSource) {
    IoPoolScope pool(1000);
    auto source = std::make_shared<MemorySource>(patternBytes(4096, 1));
    auto ctx = std::make_shared<WdoHandleCtx>();
    const auto started = std::chrono::steady_clock::now();
    auto task = source->submitPrefetchTask(ctx, 0, 4096, nullptr);
    // The elapsed time separates a refusal on the spot from one that first waits for memory to
    // come free.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "no wait for memory";
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(ctx->getStatus()->code, 1004);
    // rfind with position 0 can only match at the start, so this is a prefix test; whatever the
    // message prints after the prefix is left open.
    EXPECT_EQ(pfMessage(ctx).rfind("memory not enough for tryAcquire, consumed size: ", 0), 0u) << pfMessage(ctx);
    EXPECT_EQ(source->submissions(), 0);
}

TEST(WcomPrefetcherTest, SubmissionWithRoomHandsTheReservedBufferToTheTask) {
    auto source = std::make_shared<MemorySource>(patternBytes(8192, 2));
    auto ctx = std::make_shared<WdoHandleCtx>();
    // The arguments are offset and length, so the task covers bytes 1000 to 3999 of the source.
    auto task = source->submitPrefetchTask(ctx, 1000, 3000, nullptr);
    ASSERT_TRUE(ctx->isOk()) << pfMessage(ctx);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->getOffset(), 1000);
    EXPECT_EQ(task->getLength(), 3000);
    auto buffer = task->getBuffer(ctx, nullptr);
    ASSERT_TRUE(ctx->isOk()) << pfMessage(ctx);
    auto data = buffer->getPageData(ctx);
    // Only the first 3000 bytes of the page are compared, so a page larger than the range would
    // pass as well.
    EXPECT_EQ(data->view().substr(0, 3000), source->data().substr(1000, 3000));
}

// In Manual mode a submitted download stays pending until runAll(), which lets the test decide
// when the task completes and look at both ways a wait can end.
TEST(WcomPrefetchTaskTest, WaitEndsAtTheDeadlineOrWhenTheDownloadEnds) {
    auto source = std::make_shared<MemorySource>(patternBytes(4096, 3), MemorySource::Mode::Manual);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto task = source->submitPrefetchTask(ctx, 0, 4096, nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(task->isReady());
    const auto started = std::chrono::steady_clock::now();
    // Nothing has run the download yet, so the wait can only end at its deadline and report false.
    // The deadline is counted from started, which makes the 30 ms lower bound on the next line
    // exact.
    EXPECT_FALSE(task->waitReady(started + std::chrono::milliseconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));

    // The download is run from a second thread after 20 ms, so that the wait below normally begins
    // before the task completes and has to be woken by it.
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        source->runAll();
    });
    // The 30 s deadline is far beyond the 20 ms delay, so true means that the download ended.
    // EXPECT is used so that a failure still reaches the join; destroying a joinable thread would
    // end the process.
    EXPECT_TRUE(task->waitReady(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    finisher.join();
    EXPECT_TRUE(task->isReady());
}

TEST(WcomPrefetchTaskTest, PageShorterThanTheRangeFailsTheDownloadWithoutWritingPastIt) {
    auto source = std::make_shared<MemorySource>(patternBytes(4096, 4));
    // Task pages now hold 100 bytes although the range asks for 4096.
    source->shortenTaskBuffersTo(100);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto task = source->submitPrefetchTask(ctx, 0, 4096, nullptr);
    // The submission itself still succeeds; the short page shows up only when the buffer is asked
    // for.
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->getBuffer(ctx, nullptr), nullptr);
    EXPECT_EQ(ctx->getStatus()->code, WdoCode::IOError);
    EXPECT_EQ(pfMessage(ctx), "buffer length is 100 expected 4096");
    EXPECT_EQ(source->count('t'), 0) << "the source was never asked to write into the short page";
}

// Records what reaches the metrics service.
class PfServiceRecorder : public WdoMetricsService {
public:
    // One forwarded update. op names the override that received it, and value is a double so that
    // counters and gauges fit the same record.
    struct Call {
        std::string op;
        int type;
        std::string name;
        std::vector<std::string> labels;
        double value;
        // Comparing every field lets a test match a whole call list at once, labels and order
        // included.
        bool operator==(const Call&) const = default;
    };
    // The level given here is what a sink's update level is measured against: an update passes
    // when its level is not above it.
    explicit PfServiceRecorder(int32_t level) { init(level); }
    void incCounter(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                    int value) override {
        // The cast is required: brace initialization rejects the narrowing from a non-constant int
        // to double.
        calls.push_back({"inc", type, name, labels, static_cast<double>(value)});
    }
    void setGauge(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                  double value) override {
        calls.push_back({"gauge", type, name, labels, value});
    }
    void updateSummary(WdoMetricsType type, const std::string& name, const std::vector<std::string>& labels,
                       double value) override {
        calls.push_back({"summary", type, name, labels, value});
    }
    // Calls from all three overrides, in order of arrival.
    std::vector<Call> calls;
};

// An update is forwarded when its level is at most the service's and its type is 0 or 1. Level 2
// passes a service at 2, level 3 does not. Type 0 goes out without labels and type 1 with the
// sink's uuid as its label, while types 2 and -1 are dropped even at level 1.
TEST(WcomServicePrefetchMetricsTest, ForwardsByTypeWhenTheServiceLevelIsHighEnough) {
    struct Case {
        int32_t serviceLevel;
        int type;
        int32_t updateLevel;
        bool recorded;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {3, 0, 1, true, {}}, {3, 1, 3, true, {"uuid-7"}}, {2, 1, 3, false, {}},
        {2, 0, 2, true, {}}, {3, 2, 1, false, {}},        {3, -1, 1, false, {}},
    };
    for (const auto& c : cases) {
        auto service = std::make_shared<PfServiceRecorder>(c.serviceLevel);
        // The recorder has to be in place as the metrics service before the sink is used, and the
        // scope limits it to this one case.
        MetricsServiceScope swap(service);
        WcomServicePrefetchMetrics sink(std::make_shared<std::string>("uuid-7"), {"Sink", "type: ", " ,"});
        const auto type = static_cast<WdoMetricsType>(c.type);
        sink.incCounter(type, "counter", 5, c.updateLevel);
        sink.setGauge(type, "gauge", 1.5, c.updateLevel);
        sink.updateSummary(type, "summary", 2.5, c.updateLevel);
        // The expected list has no entry for the histogram, even in the recorded cases: it must
        // not arrive as one of the other three kinds.
        sink.updateHistogram(type, "histogram", 3.5, c.updateLevel);
        std::vector<PfServiceRecorder::Call> expected;
        // For a dropped update the list stays empty, so a single stray call fails the comparison.
        if (c.recorded) {
            expected = {{"inc", c.type, "counter", c.labels, 5},
                        {"gauge", c.type, "gauge", c.labels, 1.5},
                        {"summary", c.type, "summary", c.labels, 2.5}};
        }
        EXPECT_EQ(service->calls, expected)
            << "service level " << c.serviceLevel << " type " << c.type << " update level " << c.updateLevel;
    }
}

// The style holds the line's prefix, the text before the type, and the separator between fields.
// The two cases differ in spacing, so the whole line is compared as text.
TEST(WcomServicePrefetchMetricsTest, LogLineFollowsTheSinksWordingAndPrintsCountsWhole) {
    // Verbosity is raised so that the sink's line is written at all and can be captured.
    VerbosityScope verbose(99);
    auto uuid = std::make_shared<std::string>("u-1");
    struct Case {
        WcomServicePrefetchMetrics::LogStyle style;
        const char* expected;
    };
    const Case cases[] = {
        {{"WfsPrereadMetrics", "type: ", " ,"},
         "WfsPrereadMetrics incCounter type: 1 ,name: n ,value: 1048576 ,level: 3 ,uuid: u-1"},
        {{"WdcPrereadMetrics", "type:", ","},
         "WdcPrereadMetrics incCounter type:1,name: n,value: 1048576,level: 3,uuid: u-1"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the previous case's line from satisfying this one.
        LogCapture log;
        WcomServicePrefetchMetrics sink(uuid, c.style);
        // A value of 1048576 has seven digits; default stream formatting of a double keeps six and
        // would print 1.04858e+06.
        sink.incCounter(WDO_METRICS_DYNAMIC, "n", 1048576, 3);
        EXPECT_TRUE(log.contains(c.expected)) << log.text();
        // This compares shared pointers, hence identity and not equal text.
        EXPECT_EQ(sink.getUUID(), uuid) << "the very uuid given";
    }
}

// Only two exact texts choose fixed blocks. Everything else, the empty text included, falls to
// dynamic blocks, and case matters: "legacy" is fixed while "Legacy" is dynamic.
TEST(WcomPrereadControllerTest, VersionNamesAndTexts) {
    const std::pair<const char*, WcomPrereadController::Version> texts[] = {
        {"fixed_block", WcomPrereadController::FIXED_BLOCK},     {"legacy", WcomPrereadController::FIXED_BLOCK},
        {"dynamic_block", WcomPrereadController::DYNAMIC_BLOCK}, {"", WcomPrereadController::DYNAMIC_BLOCK},
        {"default", WcomPrereadController::DYNAMIC_BLOCK},       {"Legacy", WcomPrereadController::DYNAMIC_BLOCK},
    };
    for (const auto& [text, version] : texts) {
        EXPECT_EQ(WcomPrereadController::toVersion(text), version) << text;
    }
    EXPECT_EQ(WcomPrereadController::toString(0), "fixed_block");
    EXPECT_EQ(WcomPrereadController::toString(1), "dynamic_block");
    // Numbers outside the two versions, on either side, get a text of their own.
    EXPECT_EQ(WcomPrereadController::toString(2), "unknown");
    EXPECT_EQ(WcomPrereadController::toString(-1), "unknown");
}

TEST(WcomPrereadControllerTest, FactoryBuildsTheFixedBlockKindForItsNamesAndRefusesBadOptions) {
    auto source = std::make_shared<MemorySource>(patternBytes(10000, 5));
    for (const char* name : {"fixed_block", "legacy"}) {
        auto controller = WcomPrereadController::factory(source, 10000, {{"version", name}}, nullptr);
        ASSERT_NE(controller, nullptr) << name;
        EXPECT_NE(std::dynamic_pointer_cast<WcomPrereadControllerFixedBlockImpl>(controller->getImpl()), nullptr);
        std::string out(300, '\0');
        auto ctx = std::make_shared<WdoHandleCtx>();
        // The read covers 9700 to 10000 and so ends exactly at the end of the source, the last
        // range that is still valid.
        controller->read(ctx, 9700, 300, out.data());
        ASSERT_TRUE(ctx->isOk()) << pfMessage(ctx);
        EXPECT_EQ(out, source->data().substr(9700));
    }
    // The version name is good here; the zero buffer size alone makes the factory return null.
    EXPECT_EQ(WcomPrereadController::factory(source, 10000, {{"version", "legacy"}, {"bufferSize", "0"}}, nullptr),
              nullptr);
}

// A default-constructed front has no implementation behind it, and a read then reports the same
// error as one that was closed.
TEST(WcomPrereadControllerTest, ControllerWithoutImplementationRefusesReads) {
    WcomPrereadController controller;
    auto ctx = std::make_shared<WdoHandleCtx>();
    char byte = 0;
    controller.read(ctx, 0, 1, &byte);
    EXPECT_EQ(ctx->getStatus()->code, 1000);
    EXPECT_EQ(pfMessage(ctx), "Prereader already closed");
    // Closing must also cope with the absent implementation; a crash here would fail the test.
    controller.close();
}

}  // namespace
