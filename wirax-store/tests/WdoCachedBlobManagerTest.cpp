// The process-wide blob cache: keys, access sampling, the insertion-ordered pools, and the
// manager's capacity, demotion, discard order and idle cleaning, checked by sizes and counts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomAssociativeFifo.h"
#include "wirax-store/core/io/WdoCachedBlobManager.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"
#include "wirax-store/tests/PrefetchTestSource.h"
#include "wirax-store/tests/StoreCoreScopes.h"

namespace {

using Range = WcomRange<int64_t>;

// A finished task standing for a blob's data.
class BmTask : public WcomPrefetchTask {
public:
    // The task is ready from the start, so doRun has nothing to fetch and no source is needed.
    explicit BmTask(Range range) : WcomPrefetchTask(nullptr, range.start, range.length()) { markReady(); }
    void doRun() override {}
    std::shared_ptr<WdoIOBuffer> getBuffer(std::shared_ptr<WdoHandleCtx>&,
                                           const std::shared_ptr<WcomPrefetchMetrics>&) override {
        return buffer_;
    }
};

// A null file gives a locator without a file name. The id is always set here, so a test that needs
// an absent id builds its locator directly.
WdoCachedBlobLocator bmLocator(const std::string& id, Range range, const char* file = "file") {
    return {std::make_shared<std::string>(id), file ? std::make_shared<std::string>(file) : nullptr, range};
}

// Locator and task get the same range. Sizes below follow from it alone, so even a blob of
// 3,000,000,000 bytes can be registered without holding such data.
std::shared_ptr<WcomManagedCacheBlob> bmRegister(WdoCachedBlobManager& manager, const std::string& id, Range range) {
    return manager.registerBlob(bmLocator(id, range), std::make_shared<BmTask>(range));
}

TEST(WdoCachedBlobLocatorTest, KeyIsPrefetcherAndRangeAndPrintsWithTheFileName) {
    const auto a = bmLocator("p", {0, 1048576}, "f");
    // The number after the tilde is the length, end minus start, as [1,2)~1 below shows better
    // than a range starting at 0.
    EXPECT_EQ(a.toString(), "f:[0,1048576)~1048576@p");
    EXPECT_EQ(bmLocator("p", {0, 4}, nullptr).toString(), "<null>:[0,4)~4@p");
    WdoCachedBlobLocator absent{nullptr, nullptr, {1, 2}};
    EXPECT_EQ(absent.toString(), "<null>:[1,2)~1@<null>");

    const auto otherFile = bmLocator("p", {0, 1048576}, "g");
    // Each locator owns a separate id string, so equality goes by the id's text and not by its
    // pointer.
    EXPECT_EQ(a, otherFile) << "the file name takes no part";
    EXPECT_EQ(WdoCachedBlobLocatorHash()(a), WdoCachedBlobLocatorHash()(otherFile));
    EXPECT_FALSE(a == bmLocator("q", {0, 1048576}, "f"));
    EXPECT_FALSE(a == bmLocator("p", {0, 1048575}, "f"));
    EXPECT_FALSE(a == bmLocator("p", {1, 1048576}, "f"));
    const WdoCachedBlobLocator emptyId{std::make_shared<std::string>(), nullptr, {1, 2}};
    EXPECT_FALSE(absent == emptyId) << "an absent id differs from an empty one";
    const uint64_t h = std::hash<std::string>()("p");
    // Fixes the exact mixing of id, start and end. The sum is unsigned, so a large string hash
    // wraps around instead of overflowing.
    EXPECT_EQ(WdoCachedBlobLocatorHash()(bmLocator("p", {5, 9})), static_cast<size_t>((h + 5 + 1054) * 31 + 9));
}

TEST(WcomManagedCacheBlobTest, AccessIsSampledAtEightPointsAndCountsWholeTouches) {
    struct Case {
        const char* what;
        Range blob;
        std::vector<Range> touches;
        uint64_t points;
        int64_t bytes;
        bool full;
    };
    // A blob counts as fully accessed only when all eight points are set and the touched bytes
    // reach its length. Reading the first half of [0,800) twice gives 800 bytes but only points 0
    // to 300, hence 0x0F; one byte of [0,5) sets every point but counts 1 of 5. Neither is full.
    // Range ends are exclusive, so [0,100) misses a blob starting at 100.
    const Case cases[] = {
        {"miss before and after", {100, 200}, {{0, 100}, {200, 300}}, 0, 0, false},
        {"small blob: one touch of its start sets every point", {0, 5}, {{0, 1}}, 0xFF, 1, false},
        {"small blob read whole", {0, 5}, {{0, 5}}, 0xFF, 5, true},
        {"first half twice", {0, 800}, {{0, 400}, {0, 400}}, 0x0F, 800, false},
        {"touch longer than the blob counts whole", {100, 200}, {{0, 1000}}, 0xFF, 1000, true},
        {"read in pieces", {0, 800}, {{0, 300}, {300, 600}, {600, 800}}, 0xFF, 800, true},
    };
    for (const auto& c : cases) {
        WcomManagedCacheBlob blob(c.blob, nullptr);
        const auto before = blob.lastAccess();
        // Lets the clock move on, so that an updated access time differs from the one taken at
        // construction.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const auto& touch : c.touches) {
            blob.markAccessed(touch);
        }
        EXPECT_EQ(blob.accessedPoints(), c.points) << c.what;
        EXPECT_EQ(blob.accessedBytes(), c.bytes) << c.what;
        EXPECT_EQ(blob.isFullyAccessed(), c.full) << c.what;
        EXPECT_EQ(blob.lastAccess() == before, c.bytes == 0) << c.what << ": only an overlapping touch counts as use";
    }
}

// New entries enter at the front and pop takes from the back. After the four pushes the order is
// 1, 3, 2; the lookup of 2 makes it 2, 1, 3, which forEach visits from newest to oldest, and so 3
// is popped first. A lookup is thus not a plain read: it changes which entry leaves next.
TEST(WcomAssociativeFifoTest, KeepsInsertionOrderAndMovesLookupsToTheFront) {
    WcomAssociativeFifo<int, std::string> fifo;
    EXPECT_TRUE(fifo.empty());
    fifo.push({1, "a"});
    fifo.push({2, "b"});
    fifo.push({3, "c"});
    fifo.push({1, "a2"});  // replaces and becomes newest
    EXPECT_EQ(fifo.at(2).value(), "b");
    EXPECT_FALSE(fifo.at(9).has_value());
    std::vector<std::pair<int, std::string>> order;
    fifo.forEach([&](int k, const std::string& v) { order.emplace_back(k, v); });
    EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{{2, "b"}, {1, "a2"}, {3, "c"}}));
    EXPECT_EQ(fifo.pop()->first, 3);
    EXPECT_TRUE(fifo.erase(1));
    EXPECT_FALSE(fifo.erase(1));
    EXPECT_EQ(fifo.pop()->first, 2);
    EXPECT_FALSE(fifo.pop().has_value());
    EXPECT_TRUE(fifo.empty());
}

// checkSettings returns the fault as text, or nothing when the settings can work. A capacity of 0
// is accepted, while an idle time of 0 is not; leaving the idle time out is how cleaning is
// switched off.
TEST(WdoCachedBlobManagerTest, SettingsThatCannotWorkAreRefusedByName) {
    struct Case {
        int64_t capacity;
        std::optional<int64_t> idle;
        int64_t secondChance;
        const char* fault;
    };
    const Case cases[] = {
        {-1, std::nullopt, 0, "capacity must not be negative: -1"},
        {100, std::nullopt, -5, "second-chance capacity must not be negative: -5"},
        {100, 0, 0, "idle time must be above 0 seconds: 0"},
        {100, -3, 0, "idle time must be above 0 seconds: -3"},
        {0, std::nullopt, 0, nullptr},
        {100, 120, 16777216, nullptr},
    };
    for (const auto& c : cases) {
        auto fault = WdoCachedBlobManager::checkSettings(c.capacity, c.idle, c.secondChance);
        if (c.fault) {
            ASSERT_TRUE(fault.has_value()) << c.fault;
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        } else {
            // The message is evaluated only if the check fails, when fault does hold a value.
            EXPECT_FALSE(fault.has_value()) << *fault;
        }
    }
}

TEST(WdoCachedBlobManagerTest, ProcessManagerIsMadeOnceAndKeepsItsFirstSettings) {
    // Made from this test's settings whatever ran before it, and the process's manager put
    // back afterwards: the read-ahead tests that run later in this process would otherwise
    // share a cache of 1,000 bytes.
    struct Restore {
        // Takes the current manager out and leaves none, so the next getOrInit has to make one.
        // Being a destructor, the way back also runs when an assertion ends the test early.
        std::shared_ptr<WdoCachedBlobManager> held = WdoCachedBlobManager::exchangeProcessManager(nullptr);
        ~Restore() { WdoCachedBlobManager::exchangeProcessManager(held); }
    } restore;
    auto first = WdoCachedBlobManager::getOrInit(1000, std::nullopt, true, 100);
    ASSERT_NE(first, nullptr);
    // All four settings differ from the first call and are ignored, because a manager already
    // exists.
    auto second = WdoCachedBlobManager::getOrInit(5, 7, false, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->getConfiguredCapacity(), first->getConfiguredCapacity());
}

// The differing file name is not part of the key, so the second registration takes the first one's
// place: the total is 100, not 200, and lookups give the new blob.
TEST(WdoCachedBlobManagerTest, ReRegisteringAnEqualLocatorReplacesTheBlobAndCountsItOnce) {
    WdoCachedBlobManager manager(1000, std::nullopt, false, 0);
    auto first = bmRegister(manager, "p", {0, 100});
    auto second = manager.registerBlob(bmLocator("p", {0, 100}, "other name"), std::make_shared<BmTask>(Range{0, 100}));
    EXPECT_EQ(manager.getTotalManagedSize(), 100);
    EXPECT_EQ(manager.getBlob(bmLocator("p", {0, 100})), second);
    EXPECT_NE(first, second);
    manager.unregisterBlob(bmLocator("p", {0, 100}));
    EXPECT_EQ(manager.getTotalManagedSize(), 0);
    EXPECT_EQ(manager.getBlob(bmLocator("p", {0, 100})), nullptr);
    manager.unregisterBlob(bmLocator("p", {0, 100}));  // not held: nothing happens
    EXPECT_EQ(manager.getTotalManagedSize(), 0);
}

// touchBlob returns true only while the blob is in the normal pool after the touch. False can mean
// just demoted, demoted earlier or not held at all, and getBlob tells these apart. The first touch
// covers 50 of 100 bytes and the second completes it, which triggers the move. Demotion shifts
// bytes between pools, so the managed total stays 100.
TEST(WdoCachedBlobManagerTest, UsedUpBlobsMoveToTheirPrefetchersSecondChancePool) {
    WdoCachedBlobManager manager(1000, std::nullopt, true, 250);
    bmRegister(manager, "p", {0, 100});
    EXPECT_TRUE(manager.touchBlob(bmLocator("p", {0, 100}), {0, 50}));
    EXPECT_FALSE(manager.touchBlob(bmLocator("p", {0, 100}), {50, 100})) << "used up: demoted";
    auto blob = manager.getBlob(bmLocator("p", {0, 100}));
    ASSERT_NE(blob, nullptr) << "still served from the second-chance pool";
    EXPECT_FALSE(manager.touchBlob(bmLocator("p", {0, 100}), {0, 10})) << "a demoted blob's touch stays false";
    EXPECT_EQ(manager.getTotalManagedSize(), 100);
    EXPECT_EQ(manager.getBlob(bmLocator("q", {0, 100})), nullptr) << "another prefetcher never sees it";
    EXPECT_FALSE(manager.touchBlob(bmLocator("p", {500, 600}), {500, 600})) << "no blob";

    WdoCachedBlobManager keepAll(1000, std::nullopt, false, 250);
    bmRegister(keepAll, "p", {0, 100});
    EXPECT_TRUE(keepAll.touchBlob(bmLocator("p", {0, 100}), {0, 100})) << "without the flag nothing is demoted";
}

TEST(WdoCachedBlobManagerTest, SecondChancePoolKeepsWithinItsCapacity) {
    struct Case {
        int64_t secondChance;
        int64_t remaining;  // bytes still managed after three blobs of 100 were used up
    };
    // The main capacity is far above 300, so only the second-chance limit can discard anything.
    // With 150, the second used-up blob would bring the pool to 200, so the first is dropped, and
    // the third drops the second in the same way. With 0, a blob is gone as soon as it is used up.
    for (const Case c : {Case{0, 0}, Case{150, 100}, Case{300, 300}}) {
        WdoCachedBlobManager manager(10000, std::nullopt, true, c.secondChance);
        for (int64_t i = 0; i < 3; ++i) {
            bmRegister(manager, "p", {i * 100, i * 100 + 100});
            manager.touchBlob(bmLocator("p", {i * 100, i * 100 + 100}), {i * 100, i * 100 + 100});
        }
        EXPECT_EQ(manager.getTotalManagedSize(), c.remaining) << "second-chance capacity " << c.secondChance;
        EXPECT_EQ(manager.getBlob(bmLocator("p", {200, 300})) != nullptr, c.remaining > 0) << "the newest stays";
        EXPECT_EQ(manager.getBlob(bmLocator("p", {0, 100})) != nullptr, c.remaining == 300) << "the oldest goes first";
    }
}

// Five blobs of 100 bytes fill the capacity exactly, two of them demoted, one for each prefetcher.
// The order of the registrations matters, as it decides which normal blob is the oldest.
TEST(WdoCachedBlobManagerTest, RoomIsMadeFromOwnSecondChanceThenOldestNormalNeverOthersSecondChance) {
    WdoCachedBlobManager manager(500, std::nullopt, true, 1000);
    bmRegister(manager, "q", {0, 100});  // demoted into q's second-chance pool
    manager.touchBlob(bmLocator("q", {0, 100}), {0, 100});
    bmRegister(manager, "p", {0, 100});  // demoted into p's second-chance pool
    manager.touchBlob(bmLocator("p", {0, 100}), {0, 100});
    bmRegister(manager, "q", {100, 200});  // oldest normal
    bmRegister(manager, "p", {100, 200});
    bmRegister(manager, "q", {200, 300});
    ASSERT_EQ(manager.getTotalManagedSize(), 500);

    // p needs 250 bytes: its own demoted blob, then the two oldest normal blobs of anyone.
    bmRegister(manager, "p", {300, 550});
    EXPECT_EQ(manager.getBlob(bmLocator("p", {0, 100})), nullptr);
    EXPECT_EQ(manager.getBlob(bmLocator("q", {100, 200})), nullptr);
    EXPECT_EQ(manager.getBlob(bmLocator("p", {100, 200})), nullptr);
    EXPECT_NE(manager.getBlob(bmLocator("q", {0, 100})), nullptr) << "q's second-chance blob is never p's victim";
    EXPECT_NE(manager.getBlob(bmLocator("q", {200, 300})), nullptr);
    // Blobs are discarded whole. After p's demoted blob and one normal blob only 200 of the 250
    // bytes are free, so a third goes too: 500 - 300 + 250 = 450.
    EXPECT_EQ(manager.getTotalManagedSize(), 450);

    // 450 + 50 reaches the capacity of 500 exactly, which still fits. Asking for 60 is short by 10
    // bytes, yet the result below is 250, because it gives the bytes discarded and not the
    // shortfall.
    EXPECT_EQ(manager.ensureSpaceFor(std::make_shared<std::string>("p"), 50), 0) << "fits: nothing discarded";
    // The lookup above made q's blob the newest, so p's own large blob is now the oldest.
    EXPECT_EQ(manager.ensureSpaceFor(std::make_shared<std::string>("p"), 60), 250);
    EXPECT_EQ(manager.getBlob(bmLocator("p", {300, 550})), nullptr);
    EXPECT_NE(manager.getBlob(bmLocator("q", {200, 300})), nullptr);
}

// The capacity is a target, not a hard limit. When nothing may be discarded for the caller the
// blob is still taken in, so the available capacity can turn negative: 100 - 400 = -300.
TEST(WdoCachedBlobManagerTest, RegistrationIsNeverRefusedEvenBeyondTheCapacity) {
    WdoCachedBlobManager manager(100, std::nullopt, true, 1000);
    bmRegister(manager, "q", {0, 100});
    manager.touchBlob(bmLocator("q", {0, 100}), {0, 100});  // q's second-chance: not p's to take
    auto blob = bmRegister(manager, "p", {0, 300});
    EXPECT_NE(blob, nullptr);
    EXPECT_EQ(manager.getTotalManagedSize(), 400);
    EXPECT_EQ(manager.getAvailableCapacity(), -300);
}

// Records the static figures the manager reports.
class BmMetrics : public WdoMetricsService {
public:
    // The level given to init decides which figures reach the two overrides. Gauges keep the last
    // value set, while counters add up.
    explicit BmMetrics(int32_t level) { init(level); }
    void setGauge(WdoMetricsType, const std::string& name, const std::vector<std::string>&, double value) override {
        std::lock_guard<std::mutex> guard(mutex);
        gauges[name] = value;
    }
    void addCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>& labels,
                    int64_t value) override {
        std::lock_guard<std::mutex> guard(mutex);
        // The cache's counters belong to the whole process, so none may carry a label.
        EXPECT_TRUE(labels.empty());
        counters[name] += value;
    }
    std::mutex mutex;
    std::map<std::string, double> gauges;
    std::map<std::string, int64_t> counters;
};

TEST(WdoCachedBlobManagerTest, FiguresFollowTheCacheAtTheirLevels) {
    for (int32_t level : {1, 2}) {
        auto metrics = std::make_shared<BmMetrics>(level);
        // Put in place before the manager is made, so that figures reported from its construction
        // on arrive here.
        MetricsServiceScope swap(metrics);
        WdoCachedBlobManager manager(300, std::nullopt, true, 100);
        bmRegister(manager, "p", {0, 3000000000});  // a blob beyond 2 GiB keeps its size
        // The huge blob exceeds the capacity of 300, so making room for this one discards it: that
        // is the 3,000,000,000 in the discarded figure. The 100 bytes are then used up and
        // demoted, and the last 50 are registered and taken out again, which leaves a size of 100.
        bmRegister(manager, "p", {0, 100});
        manager.touchBlob(bmLocator("p", {0, 100}), {0, 100});
        bmRegister(manager, "p", {100, 150});
        manager.unregisterBlob(bmLocator("p", {100, 150}));
        EXPECT_EQ(metrics->gauges[wdoMetricName(WdoMetric::PrefetchCacheCapacity)], 300);
        EXPECT_EQ(metrics->gauges[wdoMetricName(WdoMetric::PrefetchCacheSize)], 100);
        const std::map<std::string, int64_t> counters = {
            {wdoMetricName(WdoMetric::PrefetchCacheRegisteredSize), 3000000150},
            {wdoMetricName(WdoMetric::PrefetchCacheDiscardedSize), 3000000000},
            {wdoMetricName(WdoMetric::PrefetchCacheDowngradedSize), 100},
            {wdoMetricName(WdoMetric::PrefetchCacheFullyAccessedSize), 100},
            {wdoMetricName(WdoMetric::PrefetchCacheUnregisteredSize), 50},
        };
        // Level 1 reports gauges only. The whole map is compared, so a counter that should not be
        // there fails the test as well.
        const auto expected = level > 1 ? counters : std::map<std::string, int64_t>{};
        EXPECT_EQ(metrics->counters, expected) << "level " << level;
    }
}

// Without an idle time the manager has no cleaner at all; with one, blobs left untouched for that
// many seconds are removed in the background.
TEST(WdoCachedBlobManagerTest, IdleBlobsAreCleanedAndTheCleanerStopsPromptly) {
    WdoCachedBlobManager none(1000, std::nullopt, false, 0);
    EXPECT_FALSE(none.hasCleaner());

    auto manager = std::make_unique<WdoCachedBlobManager>(1000, 1, false, 0);
    ASSERT_TRUE(manager->hasCleaner());
    bmRegister(*manager, "p", {0, 100});
    bmRegister(*manager, "p", {100, 300});
    // Polling ends as soon as the cache is empty, and the limit of 10 seconds turns a cleaner that
    // never acts into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager->getTotalManagedSize() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(manager->getTotalManagedSize(), 0);
    // The cleaned figure adds up over the cleaner's passes, 100 + 200, even if the blobs go at
    // different times.
    EXPECT_EQ(manager->getCleanedSize(), 300);

    // With an hour of idle time, destruction is quick only if it wakes the cleaner. The reset
    // follows directly on construction, when the stop request may arrive before the cleaner has
    // begun to wait.
    auto longIdle = std::make_unique<WdoCachedBlobManager>(1000, 3600, false, 0);
    const auto started = std::chrono::steady_clock::now();
    longIdle.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "stop is not missed";
}

}  // namespace
