// Pooled IO memory: a page's buffer operations, the service's room checks, its eviction
// order and the spill of written pages to their local files and back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/cpp/ScratchDir.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"
#include "wirax-store/tests/StoreCoreScopes.h"

namespace {

using wirax::testing::ScratchDir;

std::shared_ptr<WdoHandleCtx> ioCtx() { return std::make_shared<WdoHandleCtx>(); }

std::shared_ptr<WdoOptions> ioOptions(std::optional<int32_t> state, std::optional<std::string> spillPath = {}) {
    auto options = std::make_shared<WdoOptions>();
    if (state) {
        options->setInt32(WDO_IO_BUFFER_INIT_STATE, *state);
    }
    if (spillPath) {
        options->setString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, *spillPath);
    }
    return options;
}

std::string ioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ioWritten(const std::shared_ptr<WdoIOBuffer>& buffer) {
    auto ctx = ioCtx();
    const auto data = buffer->getPageData(ctx);
    const auto offset = buffer->getOffset(ctx);
    return data && offset >= 0 ? std::string(data->view().substr(0, static_cast<size_t>(offset)))
                               : std::string("<gone>");
}

bool ioAlive(const std::shared_ptr<WdoIOBuffer>& buffer) {
    auto ctx = ioCtx();
    return buffer->getPageId(ctx) != 0;
}

// A service of its own, waiting 1 ms between eviction passes and at most `waitTotalMs`.
std::shared_ptr<WdoIOBufferService> ioService(int64_t waitTotalMs = 5000) {
    auto service = std::make_shared<WdoIOBufferService>();
    auto ctx = ioCtx();
    WdoIOBufferServiceConf conf;
    conf.acquireWaitIntervalMs = 1;
    conf.acquireWaitTotalMs = waitTotalMs;
    service->init(ctx, conf);
    return service;
}

TEST(WdoPageTest, InitialStateComesFromTheOptions) {
    struct Case {
        const char* name;
        std::shared_ptr<WdoOptions> options;
        WdoPage::STATE state;
    };
    const Case cases[] = {
        {"no options", nullptr, WdoPage::DEFAULT},
        {"key absent", ioOptions(std::nullopt), WdoPage::DEFAULT},
        {"zero", ioOptions(0), WdoPage::DEFAULT},
        {"negative", ioOptions(-3), WdoPage::DEFAULT},
        {"write open", ioOptions(2), WdoPage::WRITE_OPEN},
        {"uploading", ioOptions(10), WdoPage::UPLOADING},
        {"past the last state", ioOptions(11), WdoPage::RELEASED},
        {"low byte is 1", ioOptions(257), WdoPage::DEFAULT},
        {"low byte is negative", ioOptions(200), WdoPage::RELEASED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WdoPage page(7, 16, c.options);
        EXPECT_EQ(page.state, c.state);
        EXPECT_EQ(page.id, 7u);
        EXPECT_EQ(page.offset, 0);
        ASSERT_TRUE(page.data);
        EXPECT_EQ(page.data->size(), 16u);
    }
}

TEST(WdoIOBufferTest, WritesAppendWithinTheLengthAndReadsStayInside) {
    IoPoolScope pool(1 << 20);
    auto service = ioService();
    auto ctx = ioCtx();
    auto buffer = service->acquire(ctx, 8, nullptr);
    ASSERT_TRUE(buffer) << *ctx->getErrMsg();
    EXPECT_EQ(buffer->getLength(), 8);

    EXPECT_EQ(buffer->write(ctx, "abc", 3), 3);
    EXPECT_EQ(buffer->write(ctx, "defgh", 5), 5) << "a write that exactly fills the page";
    EXPECT_TRUE(ctx->isOk());
    {
        LogCapture log;
        EXPECT_EQ(buffer->write(ctx, "x", 1), -1);
        EXPECT_EQ(ctx->getStatus()->code, 4120);
        EXPECT_EQ(*ctx->getErrMsg(), "Writing to buffer exceeds boundary");
        EXPECT_TRUE(log.contains("Write length 1 exceeds remaining buffer size 0")) << log.text();
    }
    EXPECT_EQ(buffer->getOffset(ctx), 8) << "a refused write leaves the position";
    ctx->clear();

    char out[16] = {};
    EXPECT_EQ(buffer->read(ctx, out, 16, 5), 3) << "a read past the end is cut at the end";
    EXPECT_EQ(std::string(out, 3), "fgh");
    EXPECT_EQ(buffer->read(ctx, out, 2, 0), 2);
    EXPECT_EQ(std::string(out, 2), "ab");

    struct Refused {
        const char* name;
        int64_t len;
        int64_t offset;
    };
    for (const auto& r :
         {Refused{"at the end", 1, 8}, Refused{"negative offset", 1, -1}, Refused{"negative length", -1, 0}}) {
        SCOPED_TRACE(r.name);
        ctx->clear();
        EXPECT_EQ(buffer->read(ctx, out, r.len, r.offset), -1);
        EXPECT_EQ(ctx->getStatus()->code, 4120);
        EXPECT_EQ(*ctx->getErrMsg(), "offset out of range");
    }
    ctx->clear();
    EXPECT_EQ(buffer->write(ctx, "x", -1), -1) << "a negative length is not a write";
    EXPECT_EQ(buffer->getOffset(ctx), 8);
}

TEST(WdoIOBufferTest, ABufferWhosePageIsGoneFailsEveryOperation) {
    IoPoolScope pool(1 << 20);
    auto service = ioService();
    auto ctx = ioCtx();
    auto buffer = service->acquire(ctx, 8, nullptr);
    ASSERT_TRUE(buffer);
    const uint64_t id = buffer->getPageId(ctx);
    ASSERT_NE(id, 0u);
    service->updateState(ctx, id, WdoPage::RELEASED, nullptr);
    ASSERT_TRUE(ctx->isOk());
    EXPECT_EQ(service->getTotalConsumedBytes(), 0) << "state 0 reclaims the page";

    char out[4];
    struct Case {
        const char* message;
        std::function<bool(std::shared_ptr<WdoHandleCtx>&)> call;  // true when the result is the failure value
    };
    const Case cases[] = {
        {"page is null when get buffer", [&](auto& c) { return buffer->getPage(c) == nullptr; }},
        {"page is null when get buffer", [&](auto& c) { return buffer->getPageData(c) == nullptr; }},
        {"page is null when get page id", [&](auto& c) { return buffer->getPageId(c) == 0; }},
        {"page is null when get page state", [&](auto& c) { return buffer->getOffset(c) == -1; }},
        {"page is null when get page state", [&](auto& c) { return buffer->getState(c) == WdoPage::RELEASED; }},
        {"page is null when update page state",
         [&](auto& c) {
             buffer->updateState(c, WdoPage::READING);
             return true;
         }},
        {"page is null when get last active ms", [&](auto& c) { return buffer->getLastActiveMs(c) == 0; }},
        {"page is null when update last active ms",
         [&](auto& c) {
             buffer->updateLastActiveMs(c, 5);
             return true;
         }},
        {"page is null when release buffer", [&](auto& c) { return buffer->releasePageData(c) == nullptr; }},
        {"page is null", [&](auto& c) { return buffer->read(c, out, 1, 0) == -1; }},
        {"page is null", [&](auto& c) { return buffer->write(c, "x", 1) == -1; }},
        {"page is null",
         [&](auto& c) {
             buffer->recoveryFromLocal(c);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto callCtx = ioCtx();
        EXPECT_TRUE(c.call(callCtx));
        EXPECT_EQ(callCtx->getStatus()->code, 1000);
        EXPECT_EQ(*callCtx->getErrMsg(), c.message);
    }
    service->updateState(ctx, id, WdoPage::WRITTEN, nullptr);
    EXPECT_EQ(*ctx->getErrMsg(), "page not found");
}

TEST(WdoIOBufferTest, ReleasedDataLeavesReadsAndWritesWithNothing) {
    IoPoolScope pool(1 << 20);
    auto service = ioService();
    auto ctx = ioCtx();
    auto buffer = service->acquire(ctx, 8, nullptr);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->write(ctx, "abcd", 4), 4);
    const auto data = buffer->releasePageData(ctx);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view().substr(0, 4), "abcd");
    char out[4];
    EXPECT_EQ(buffer->read(ctx, out, 1, 0), 0);
    EXPECT_EQ(*ctx->getErrMsg(), "pageData is null");
    ctx->clear();
    EXPECT_EQ(buffer->write(ctx, "x", 1), 0);
    EXPECT_EQ(*ctx->getErrMsg(), "pageData is null");
}

TEST(WdoIOBufferTest, RecoveryReadsBackOnlyASpillFileOfThisPage) {
    IoPoolScope pool(1 << 20);
    auto service = ioService();
    ScratchDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = dir.write("target", "abc");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string large = dir.write("large", std::string(9, 'L'));

    struct Case {
        const char* name;
        std::shared_ptr<WdoOptions> options;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"no options", nullptr, 4120, "recover from local file, page options is null"},
        {"no path", ioOptions(10), 4120, "recover from local file, invalid local path"},
        {"missing file", ioOptions(10, dir / "missing"), 1000,
         "recover from local file, get size failed, path " + (dir / "missing")},
        {"a FIFO", ioOptions(10, fifo), 1000, "recover from local file, get size failed, path " + fifo},
        {"a link", ioOptions(10, link), 1000, "recover from local file, get size failed, path " + link},
        {"longer than the page", ioOptions(10, large), 4120,
         "recover from local file, file larger than the page, path " + large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = ioCtx();
        auto buffer = service->acquire(ctx, 8, c.options);
        ASSERT_TRUE(buffer);
        buffer->recoveryFromLocal(ctx);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        EXPECT_EQ(*ctx->getErrMsg(), c.message);
        EXPECT_EQ(buffer->getOffset(ctx), 0);
    }
    EXPECT_EQ(ioFile(large), std::string(9, 'L')) << "a refused file stays as it was";
    EXPECT_EQ(ioFile(target), "abc");

    const std::string spilled = dir.write("spilled", "hello");
    auto ctx = ioCtx();
    auto buffer = service->acquire(ctx, 8, ioOptions(10, spilled));
    buffer->recoveryFromLocal(ctx);
    ASSERT_TRUE(ctx->isOk()) << *ctx->getErrMsg();
    EXPECT_EQ(ioWritten(buffer), "hello");
    EXPECT_FALSE(std::filesystem::exists(spilled)) << "a recovered file is deleted";
    EXPECT_EQ(buffer->write(ctx, "!!!", 3), 3) << "writes go on after the recovered bytes";
    EXPECT_EQ(ioWritten(buffer), "hello!!!");
}

TEST(WdoIOBufferServiceTest, RoomChecks) {
    IoPoolScope pool(100);
    auto service = ioService(0);
    auto ctx = ioCtx();
    EXPECT_FALSE(service->acquire(ctx, 101, nullptr));
    EXPECT_EQ(ctx->getStatus()->code, 1009);
    EXPECT_EQ(*ctx->getErrMsg(), "memory not enough for acquire");
    ctx->clear();
    EXPECT_FALSE(service->acquire(ctx, -1, nullptr));
    EXPECT_EQ(ctx->getStatus()->code, 1009);
    ctx->clear();

    auto whole = service->acquire(ctx, 100, nullptr);
    ASSERT_TRUE(whole) << "exactly the capacity fits an empty pool";
    EXPECT_EQ(service->getTotalConsumedBytes(), 100);

    EXPECT_FALSE(service->tryAcquire(ctx, 1, nullptr));
    EXPECT_EQ(ctx->getStatus()->code, 1004);
    EXPECT_EQ(*ctx->getErrMsg(),
              "memory not enough for tryAcquire, consumed size: 100, max size: 100, required size: 1");
    ctx->clear();

    // Nothing evictable and no time to wait: the pool is a soft limit, and says so.
    LogCapture log;
    auto beyond = service->acquire(ctx, 10, nullptr);
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(ioAlive(whole));
    EXPECT_EQ(service->getTotalConsumedBytes(), 110);
    EXPECT_TRUE(
        log.contains("memory not enough for acquire but allocate anyway, consumed size: 100, max size: 100, "
                     "size: 10, cost: "))
        << log.text();

    // A second init changes nothing: the wait stays at 0.
    WdoIOBufferServiceConf slow;
    slow.acquireWaitTotalMs = 60000;
    service->init(ctx, slow);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(service->acquire(ctx, 10, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A dropped page's memory serves the next page of its size, but only memory no one else
// holds, and never so much that kept and consumed bytes pass the capacity.
TEST(WdoIOBufferServiceTest, ReleasedPageMemoryIsReusedWithinTheCapacity) {
    IoPoolScope pool(1000);
    auto service = ioService(0);
    auto ctx = ioCtx();
    auto within = [&] { return service->getPooledBytes() + service->getTotalConsumedBytes() <= 1000; };
    auto a = service->acquire(ctx, 400, nullptr);
    ASSERT_TRUE(a);
    const char* first = a->getPageData(ctx)->data();
    a.reset();
    EXPECT_EQ(service->getPooledBytes(), 400);
    EXPECT_EQ(service->getTotalConsumedBytes(), 0);

    auto b = service->acquire(ctx, 400, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getPageData(ctx)->data(), first);
    EXPECT_EQ(service->getPooledBytes(), 0);
    ASSERT_EQ(b->write(ctx, "xyz", 3), 3);
    // A reader still holds the data: it must not become another page's memory.
    auto held = b->getPageData(ctx);
    b.reset();
    EXPECT_EQ(service->getPooledBytes(), 0);
    auto c = service->acquire(ctx, 400, nullptr);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->write(ctx, "zzz", 3), 3);
    EXPECT_EQ(held->view().substr(0, 3), "xyz");
    EXPECT_TRUE(within());

    // 400 consumed: a released 600-byte page fits the 600 bytes of room; a later page that
    // leaves less room drops it.
    auto d = service->acquire(ctx, 600, nullptr);
    ASSERT_TRUE(d);
    d.reset();
    EXPECT_EQ(service->getPooledBytes(), 600);
    EXPECT_TRUE(within());
    auto e = service->acquire(ctx, 200, nullptr);
    ASSERT_TRUE(e);
    EXPECT_EQ(service->getPooledBytes(), 0);
    EXPECT_TRUE(within());
}

// A read-ahead window releases and acquires many pages of one size at a time: all of a
// window's memory serves the next window, not just the first few pages of it.
TEST(WdoIOBufferServiceTest, AWholeWindowOfReleasedPagesIsReused) {
    static constexpr int kWindow = 16;
    static constexpr int64_t kPage = 4096;
    IoPoolScope pool(kWindow * kPage * 4);
    auto service = ioService(0);
    auto ctx = ioCtx();
    std::vector<std::shared_ptr<WdoIOBuffer>> window;
    std::set<const char*> memory;
    for (int i = 0; i < kWindow; ++i) {
        window.push_back(service->acquire(ctx, kPage, nullptr));
        ASSERT_TRUE(window.back());
        memory.insert(window.back()->getPageData(ctx)->data());
    }
    window.clear();
    EXPECT_EQ(service->getPooledBytes(), kWindow * kPage);
    for (int i = 0; i < kWindow; ++i) {
        window.push_back(service->acquire(ctx, kPage, nullptr));
        ASSERT_TRUE(window.back());
        EXPECT_TRUE(memory.contains(window.back()->getPageData(ctx)->data())) << "page " << i << " is fresh memory";
    }
    EXPECT_EQ(service->getPooledBytes(), 0);
}

// The time of the pool below, set by the test.
std::atomic<int64_t> ioPoolNowMs{0};
int64_t ioPoolClock() { return ioPoolNowMs.load(); }

// The pool itself: a full pool keeps the newest block and lets the oldest go; a block
// that outgrows the room is never kept, one that fits after older ones go is; a lower room
// frees the oldest blocks; a block given back at least the idle time ago and not taken
// since is freed, one taken and given back meanwhile stays.
TEST(WdoPageDataPoolTest, KeepsTheNewestWithinTheRoomAndDropsIdleBlocks) {
    auto bytesOf = [](int64_t n) { return std::make_unique<WdoPageData>(static_cast<size_t>(n)); };
    {
        WdoPageDataPool full;
        full.setRoom(1 << 20);
        const int64_t entries = static_cast<int64_t>(WdoPageDataPool::kMaxEntries);
        for (int64_t size = 1; size <= entries + 1; ++size) full.give(bytesOf(size));
        EXPECT_FALSE(full.take(1)) << "the oldest block makes way";
        EXPECT_TRUE(full.take(2));
        EXPECT_TRUE(full.take(entries + 1));
    }
    {
        WdoPageDataPool room;
        room.setRoom(100);
        room.give(bytesOf(101));
        EXPECT_EQ(room.bytes(), 0) << "larger than the room";
        room.give(bytesOf(60));
        room.give(bytesOf(30));
        room.give(bytesOf(50));
        EXPECT_EQ(room.bytes(), 80) << "the 60 bytes went to make room for the 50";
        EXPECT_FALSE(room.take(60));
        EXPECT_TRUE(room.take(30));
        room.give(bytesOf(40));
        room.setRoom(45);
        EXPECT_EQ(room.bytes(), 40) << "the 50 bytes kept longest went for the lower room";
        EXPECT_TRUE(room.take(40));
    }
    {
        WdoPageDataPool idle(ioPoolClock);
        idle.setRoom(1000);
        ioPoolNowMs = 1000;
        idle.give(bytesOf(10));
        ioPoolNowMs = 1005;
        idle.give(bytesOf(20));
        ioPoolNowMs = 1009;
        idle.dropIdle(10);
        EXPECT_EQ(idle.bytes(), 30) << "neither sat a whole idle time";
        ioPoolNowMs = 1010;
        idle.dropIdle(10);
        EXPECT_EQ(idle.bytes(), 20) << "the 10 bytes sat the idle time unused";
        auto inUse = idle.take(20);
        ASSERT_TRUE(inUse);
        ioPoolNowMs = 1014;
        idle.give(std::move(inUse));
        ioPoolNowMs = 1023;
        idle.dropIdle(10);
        EXPECT_EQ(idle.bytes(), 20) << "taken and given back meanwhile";
        ioPoolNowMs = 1024;
        idle.dropIdle(10);
        EXPECT_EQ(idle.bytes(), 0);
    }
}

// A block lent to a page comes back to its pool when the last of its holders lets go,
// whoever that is; once the pool is gone it is simply freed.
TEST(WdoPageDataPoolTest, ALentBlockComesBackWhenItsLastHolderLetsGo) {
    auto pool = std::make_shared<WdoPageDataPool>();
    pool->setRoom(1000);
    auto lent = WdoPageDataPool::lend(std::make_unique<WdoPageData>(100), pool);
    const char* memory = lent->data();
    auto reader = lent;
    lent.reset();
    EXPECT_EQ(pool->bytes(), 0) << "a reader still holds it";
    reader.reset();
    EXPECT_EQ(pool->bytes(), 100);
    auto again = pool->take(100);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), memory);
    auto orphan = WdoPageDataPool::lend(std::move(again), pool);
    pool.reset();
    orphan.reset();  // freed with no pool to go to
}

// Large page memory starts on a 4 KiB boundary (a received body is copied in without the
// processor's slow case of a destination a few bytes past its source within a page), and
// from the huge page size up on a huge page boundary (its first touch maps whole huge
// pages); every block, however small, has its full size to write and a place.
TEST(WdoPageDataTest, BlocksStartOnTheBoundaryOfTheirSize) {
    constexpr size_t kFrom = WdoPageData::kAlignFrom;
    constexpr size_t kHuge = WdoPageData::kHugeFrom;
    const struct {
        size_t size;
        size_t alignment;  // 1: none asked for
    } cases[] = {
        {0, 1},
        {1, 1},
        {4095, 1},
        {kFrom - 1, 1},
        {kFrom, WdoPageData::kAlignment},
        {kFrom + 1, WdoPageData::kAlignment},
        {kHuge - 1, WdoPageData::kAlignment},
        {kHuge, WdoPageData::kHugeAlignment},
        {kHuge + 1, WdoPageData::kHugeAlignment},
        {kHuge + 4095, WdoPageData::kHugeAlignment},
        {size_t{4} << 20, WdoPageData::kHugeAlignment},
        {(size_t{5} << 20) + 100, WdoPageData::kHugeAlignment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        WdoPageData block(c.size);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), c.size);
        std::fill(block.data(), block.data() + c.size, 'p');
        EXPECT_EQ(block.view().size(), c.size);
        EXPECT_EQ(block.view().find_first_not_of('p'), std::string_view::npos);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % c.alignment, 0u);
    }
}

// A page's memory kept for reuse comes back to the next page of its size where it was, on
// the same boundary, every byte of it as the last page left it and writable to its end.
TEST(WdoIOBufferServiceTest, ReusedPageMemoryKeepsItsBoundaryAndBytes) {
    const struct {
        int64_t size;
        size_t alignment;
    } cases[] = {
        {static_cast<int64_t>(WdoPageData::kAlignFrom), WdoPageData::kAlignment},
        {static_cast<int64_t>(WdoPageData::kHugeFrom) - 4096, WdoPageData::kAlignment},
        {int64_t{4} << 20, WdoPageData::kHugeAlignment},
        {(int64_t{3} << 20) + 4097, WdoPageData::kHugeAlignment},
    };
    IoPoolScope pool(int64_t{16} << 20);
    auto ctx = ioCtx();
    // A byte that differs from its neighbours and from one 4 KiB page to the next.
    auto byteAt = [](int64_t i, int round) { return static_cast<char>((i * 7 + i / 4096 + round) & 0xff); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto service = ioService(0);
        const char* first = nullptr;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            auto page = service->acquire(ctx, c.size, nullptr);
            ASSERT_TRUE(page);
            auto data = page->getPageData(ctx);
            ASSERT_TRUE(data);
            ASSERT_EQ(static_cast<int64_t>(data->size()), c.size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data->data()) % c.alignment, 0u);
            if (round == 0) {
                first = data->data();
            } else {
                EXPECT_EQ(data->data(), first) << "fresh memory instead of the kept block";
                int64_t changed = 0;
                for (int64_t i = 0; i < c.size; ++i) changed += data->data()[i] != byteAt(i, round - 1);
                EXPECT_EQ(changed, 0) << "bytes of the kept block changed while it was kept";
            }
            for (int64_t i = 0; i < c.size; ++i) data->data()[i] = byteAt(i, round);
            data.reset();
            page.reset();
            EXPECT_EQ(service->getPooledBytes(), c.size);
        }
    }
}

// The service's periodic shrink lets go of kept memory that sat unused through a whole
// interval, and keeps memory that pages took and gave back meanwhile.
TEST(WdoIOBufferServiceTest, TheShrinkFreesOnlyIdleKeptMemory) {
    static constexpr int64_t kPage = 4096;
    static constexpr int64_t kIntervalMs = 30;
    IoPoolScope pool(kPage * 16);
    auto service = std::make_shared<WdoIOBufferService>();
    auto ctx = ioCtx();
    WdoIOBufferServiceConf conf;
    conf.shrinkIntervalMs = kIntervalMs;
    conf.acquireWaitTotalMs = 0;
    service->init(ctx, conf);
    // Each allocation runs the due maintenance inline (no worker thread).
    auto afterAnInterval = [&](int64_t size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kIntervalMs * 2));
        return service->acquire(ctx, size, nullptr);
    };
    auto idle = service->acquire(ctx, kPage, nullptr);
    auto busy = service->acquire(ctx, 2 * kPage, nullptr);
    ASSERT_TRUE(idle && busy);
    idle.reset();
    busy.reset();
    EXPECT_EQ(service->getPooledBytes(), 3 * kPage);
    for (int i = 0; i < 3; ++i) {
        busy = afterAnInterval(2 * kPage);  // takes the kept 2-page block and gives it back
        ASSERT_TRUE(busy);
        busy.reset();
    }
    EXPECT_EQ(service->getPooledBytes(), 2 * kPage) << "the 1-page block sat unused through whole intervals";
    auto other = afterAnInterval(3 * kPage);
    ASSERT_TRUE(other);
    EXPECT_EQ(service->getPooledBytes(), 0) << "the 2-page block went once it sat unused for an interval";
}

// Threads take and release pages of a few sizes at once, each filling its page with its own
// byte and checking it before the release: kept memory must never serve two pages at a
// time, and what is kept stays within the room the pages in use leave.
TEST(WdoIOBufferServiceTest, ConcurrentPagesNeverShareKeptMemory) {
    static constexpr int kThreads = 6;
    static constexpr int kRounds = 300;
    static constexpr int64_t kCapacity = 4 << 20;
    IoPoolScope pool(kCapacity);
    auto service = ioService(0);
    std::atomic<int> mixed{0};
    std::atomic<int> missing{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto ctx = ioCtx();
            const char mark = static_cast<char>('a' + t);
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                const int64_t size = static_cast<int64_t>(WdoPageData::kAlignFrom) << ((i + t) % 3);
                auto page = service->tryAcquire(ctx, size, nullptr);
                if (!page) {
                    ctx->clear();  // no room at the moment
                    ++missing;
                    continue;
                }
                auto data = page->getPageData(ctx);
                std::fill(data->data(), data->data() + data->size(), mark);
                std::this_thread::yield();
                if (data->view().find_first_not_of(mark) != std::string_view::npos) ++mixed;
                data.reset();
                page.reset();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_LT(missing.load(), kThreads * kRounds) << "no page was ever taken";
    EXPECT_EQ(service->getTotalConsumedBytes(), 0);
    EXPECT_LE(service->getPooledBytes(), kCapacity);
    EXPECT_GT(service->getPooledBytes(), 0);
}

// An owner that takes a page's data (releasePageData) leaves the page without data; the
// page must still be reclaimed however it goes, or its bytes stay counted as used for good.
// The taken memory itself is still live, though: its bytes count against the capacity
// until the owner lets go of the block, and then no longer.
TEST(WdoIOBufferServiceTest, APageWhoseDataWasTakenIsStillReclaimed) {
    static constexpr int64_t kPage = 64 * 1024;
    struct Case {
        const char* how;
        std::function<void(WdoIOBufferService&, std::shared_ptr<WdoIOBuffer>&)> drop;
    } cases[] = {
        {"its buffer goes away", [](auto&, auto& buffer) { buffer.reset(); }},
        {"its owner reports state 0",
         [](auto& service, auto& buffer) {
             auto ctx = ioCtx();
             service.updateState(ctx, buffer, WdoPage::RELEASED, nullptr);
             EXPECT_TRUE(ctx->isOk());
         }},
        {"eviction drops it to make room for another page",
         [](auto& service, auto&) {
             auto ctx = ioCtx();
             auto next = service.acquire(ctx, kPage, nullptr);
             ASSERT_TRUE(next);
             EXPECT_EQ(service.getTotalConsumedBytes(), 2 * kPage) << "the taken memory was not freed by eviction";
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.how);
        IoPoolScope pool(kPage);
        auto service = ioService(300);
        auto ctx = ioCtx();
        auto buffer = service->acquire(ctx, kPage, nullptr);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->write(ctx, "abcd", 4), 4);
        service->updateState(ctx, buffer, WdoPage::PREFETCHED, nullptr);
        const uint64_t id = buffer->getPageId(ctx);
        auto data = buffer->releasePageData(ctx);
        ASSERT_TRUE(data);
        EXPECT_EQ(service->getTotalConsumedBytes(), kPage);
        c.drop(*service, buffer);
        if (buffer) {
            EXPECT_FALSE(ioAlive(buffer));
        }
        auto probe = ioCtx();
        service->updateState(probe, id, WdoPage::PREFETCHED, nullptr);
        const auto message = probe->getErrMsg();
        EXPECT_EQ(message ? *message : std::string("<no error>"), "page not found");
        EXPECT_EQ(data->view().substr(0, 4), "abcd") << "the taken data stays its owner's";

        EXPECT_EQ(service->getTotalConsumedBytes(), kPage) << "the taken block is still live";
        auto refused = ioCtx();
        EXPECT_FALSE(service->tryAcquire(refused, kPage, nullptr)) << "room granted over live page memory";
        EXPECT_EQ(refused->getStatus()->code, 1004);
        data.reset();
        EXPECT_EQ(service->getTotalConsumedBytes(), 0) << "page and data both gone: the capacity is free";
        auto granted = ioCtx();
        EXPECT_TRUE(service->tryAcquire(granted, kPage, nullptr));
    }
}

// The other order: the owner lets go of the taken block while the page's buffer lives on.
// The page then holds no memory, and its later release must not free its bytes twice.
TEST(WdoIOBufferServiceTest, TakenDataFreedBeforeItsBufferIsCountedOnce) {
    static constexpr int64_t kPage = 64 * 1024;
    IoPoolScope pool(2 * kPage);
    auto service = ioService(0);
    auto ctx = ioCtx();
    auto other = service->acquire(ctx, kPage, nullptr);
    auto buffer = service->acquire(ctx, kPage, nullptr);
    ASSERT_TRUE(other && buffer);
    auto data = buffer->releasePageData(ctx);
    ASSERT_TRUE(data);
    data.reset();
    EXPECT_EQ(service->getTotalConsumedBytes(), kPage);
    buffer.reset();
    EXPECT_EQ(service->getTotalConsumedBytes(), kPage) << "the other page is still in use";
    other.reset();
    EXPECT_EQ(service->getTotalConsumedBytes(), 0);
    auto whole = service->tryAcquire(ctx, 2 * kPage, nullptr);
    EXPECT_TRUE(whole);
    EXPECT_EQ(service->getTotalConsumedBytes(), 2 * kPage);
}

// A reader copies from its page's data without any lock (getPageData) while the page is
// dropped and the next page of the size is written. The block may serve the next page only
// once the reader has let go of it, and that hand-over must order the reader's copy before
// the next page's writes (the thread sanitizer checks the ordering).
TEST(WdoIOBufferServiceTest, AReaderCopyingWithoutALockNeverSeesTheNextPagesBytes) {
    static constexpr int kRounds = 300;
    static constexpr int64_t kPage = 16 * 1024;
    IoPoolScope pool(16 * kPage);
    auto service = ioService(0);
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<std::pair<int, std::shared_ptr<WdoPageData>>> queue;
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        std::vector<char> copy(kPage);
        for (int round = 0; round < kRounds; ++round) {
            std::shared_ptr<WdoPageData> data;
            int mark = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                handed.wait(lock, [&] { return !queue.empty(); });
                mark = queue.front().first;
                data = std::move(queue.front().second);
                queue.erase(queue.begin());
            }
            std::memcpy(copy.data(), data->data(), kPage);
            data.reset();
            if (std::memcmp(copy.data(), std::string(kPage, static_cast<char>(mark)).data(), kPage) != 0) ++wrong;
        }
    });
    auto ctx = ioCtx();
    for (int round = 0; round < kRounds; ++round) {
        auto buffer = service->acquire(ctx, kPage, nullptr);
        ASSERT_TRUE(buffer);
        const std::string bytes(kPage, static_cast<char>(round));
        ASSERT_EQ(buffer->write(ctx, bytes.data(), kPage), kPage);
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back(round, buffer->getPageData(ctx));
        }
        handed.notify_one();
        // Most rounds the reader is done before the page goes, so the block is handed on.
        std::this_thread::sleep_for(std::chrono::microseconds(round % 3 == 0 ? 0 : 1000));
    }
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(service->getTotalConsumedBytes(), 0);
    EXPECT_GT(service->getPooledBytes(), 0) << "the blocks went back to the pool";
}

// Lowering the capacity (the last store context to start sets it, then initialises the
// service) leaves no more memory kept than the new capacity minus what is in use; the
// blocks that still fit stay for the next pages.
TEST(WdoIOBufferServiceTest, LoweringTheCapacityTrimsKeptMemory) {
    static constexpr int64_t kPage = 256 * 1024;
    IoPoolScope pool(16 * kPage);
    auto service = ioService(0);
    auto ctx = ioCtx();
    auto inUse = service->acquire(ctx, kPage, nullptr);
    ASSERT_TRUE(inUse);
    std::vector<std::shared_ptr<WdoIOBuffer>> pages;
    std::set<const char*> memory;
    for (int i = 0; i < 15; ++i) {
        pages.push_back(service->acquire(ctx, kPage, nullptr));
        ASSERT_TRUE(pages.back());
        memory.insert(pages.back()->getPageData(ctx)->data());
    }
    pages.clear();
    EXPECT_EQ(service->getPooledBytes(), 15 * kPage);
    {
        IoPoolScope lower(4 * kPage);
        service->init(ctx, WdoIOBufferServiceConf{});
        EXPECT_EQ(service->getPooledBytes(), 3 * kPage) << "kept beyond capacity minus consumed";
        auto next = service->acquire(ctx, kPage, nullptr);
        ASSERT_TRUE(next);
        EXPECT_TRUE(memory.contains(next->getPageData(ctx)->data())) << "the blocks that fit were kept";
        EXPECT_LE(service->getPooledBytes() + service->getTotalConsumedBytes(), 4 * kPage);
    }
}

// Kept memory is given back once it has sat unused for a shrink interval: by the worker
// when there is one, otherwise by the next call into the service after the idle stretch,
// however long that stretch was.
TEST(WdoIOBufferServiceTest, KeptMemoryIsGivenBackAfterAnIdleStretch) {
    static constexpr int kPages = 32;
    static constexpr int64_t kPage = 256 * 1024;
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "with the worker" : "without a worker");
        IoPoolScope pool(2 * kPages * kPage);
        auto service = std::make_shared<WdoIOBufferService>();
        auto ctx = ioCtx();
        WdoIOBufferServiceConf conf;
        conf.backgroundThreadEnable = worker;
        conf.backgroundIntervalMs = 5;
        conf.shrinkIntervalMs = 20;
        conf.acquireWaitTotalMs = 0;
        service->init(ctx, conf);
        std::vector<std::shared_ptr<WdoIOBuffer>> pages;
        std::set<const char*> memory;
        for (int i = 0; i < kPages; ++i) {
            pages.push_back(service->acquire(ctx, kPage, nullptr));
            ASSERT_TRUE(pages.back());
            memory.insert(pages.back()->getPageData(ctx)->data());
        }
        pages.clear();
        if (worker) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (service->getPooledBytes() > 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(service->getPooledBytes(), 0) << "the worker gave nothing back";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(15 * conf.shrinkIntervalMs));
            auto next = service->acquire(ctx, kPage, nullptr);
            ASSERT_TRUE(next);
            EXPECT_TRUE(memory.contains(next->getPageData(ctx)->data())) << "a kept block serves the next page";
            EXPECT_EQ(service->getPooledBytes(), 0) << "the rest sat idle through many intervals";
        }
        service->destroy(ctx);
    }
}

// Page memory the system refuses fails the acquire with a status; nothing is thrown, the
// refused page is not counted and the service goes on serving.
TEST(WdoIOBufferServiceTest, PageMemoryTheSystemRefusesFailsTheAcquire) {
    // More than any process's address space.
    static constexpr int64_t kImpossible = int64_t{1} << 60;
    IoPoolScope pool(2 * kImpossible);
    auto service = ioService(0);
    using Acquire = std::shared_ptr<WdoIOBuffer> (WdoIOBufferService::*)(std::shared_ptr<WdoHandleCtx>&, int64_t,
                                                                         const std::shared_ptr<WdoOptions>&);
    for (const Acquire acquire : {&WdoIOBufferService::acquire, &WdoIOBufferService::tryAcquire}) {
        auto ctx = ioCtx();
        std::shared_ptr<WdoIOBuffer> buffer;
        ASSERT_NO_THROW(buffer = ((*service).*acquire)(ctx, kImpossible, nullptr));
        EXPECT_FALSE(buffer);
        ASSERT_FALSE(ctx->isOk());
        EXPECT_EQ(ctx->getStatus()->code, 1009);
        EXPECT_EQ(service->getTotalConsumedBytes(), 0);
        ctx->clear();
        EXPECT_TRUE(((*service).*acquire)(ctx, 4096, nullptr)) << "the service still serves";
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WIRAX_IO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WIRAX_IO_TEST_SANITIZED 1
#endif
#endif

#ifndef WIRAX_IO_TEST_SANITIZED
// Runs `child` in a forked process and returns what it wrote, or how it ended when it did
// not exit with 0. The child may change process-wide limits without touching this process.
std::string ioInChild(const std::function<std::string()>& child) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            text = child();
        } catch (const std::exception& e) {
            text = std::string("threw ") + e.what();
        } catch (...) {
            text = "threw";
        }
        const ssize_t written = ::write(fds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return text + (WIFSIGNALED(status) ? " [child killed by signal " + std::to_string(WTERMSIG(status)) + "]"
                                           : " [child exited " + std::to_string(WEXITSTATUS(status)) + "]");
    }
    return text;
}

// Under an address-space limit a page larger than the room left fails its acquire with a
// status instead of ending the process, and a page that fits the room on its own is
// granted: a huge page boundary costs no more address space than the limit leaves.
TEST(WdoIOBufferServiceTest, PageMemoryBeyondTheAddressSpaceLimitFailsTheAcquire) {
    static constexpr int64_t kMiB = 1 << 20;
    IoPoolScope pool(1024 * kMiB);
    auto service = ioService(0);
    const std::string outcome = ioInChild([&] {
        std::ifstream statm("/proc/self/statm");
        int64_t pages = 0;
        statm >> pages;
        const auto used = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + 64 * kMiB, used + 64 * kMiB};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        std::string out;
        auto ctx = ioCtx();
        auto fits = service->acquire(ctx, 63 * kMiB, nullptr);
        out += fits ? "fits granted;" : "fits refused " + std::to_string(ctx->getStatus()->code) + ";";
        fits.reset();
        ctx->clear();
        auto huge = service->acquire(ctx, 512 * kMiB, nullptr);
        out += huge ? "huge granted;" : "huge refused " + std::to_string(ctx->getStatus()->code) + ";";
        out += "consumed " + std::to_string(service->getTotalConsumedBytes()) + ";";
        ctx->clear();
        auto after = service->acquire(ctx, kMiB, nullptr);
        out += after ? "after granted" : "after refused";
        return out;
    });
    EXPECT_EQ(outcome, "fits granted;huge refused 1009;consumed 0;after granted");
}
#endif

TEST(WdoIOBufferServiceTest, TryAcquireNeverEvicts) {
    IoPoolScope pool(100);
    auto service = ioService();
    auto ctx = ioCtx();
    auto kept = service->acquire(ctx, 100, nullptr);
    ASSERT_TRUE(kept);
    service->updateState(ctx, kept, WdoPage::PREFETCHED, nullptr);
    EXPECT_FALSE(service->tryAcquire(ctx, 10, nullptr));
    EXPECT_EQ(ctx->getStatus()->code, 1004);
    EXPECT_TRUE(ioAlive(kept));
    EXPECT_EQ(service->getConsumedBytesByState(WdoPage::PREFETCHED), 100);
}

TEST(WdoIOBufferServiceTest, EvictionGoesByStateThenAgeAndSpillsWrittenPages) {
    IoPoolScope pool(100);
    auto service = ioService(300);
    ScratchDir dir;
    auto ctx = ioCtx();
    // Listed in this order, so within a state the first listed is the least recently active.
    struct Page {
        const char* name;
        WdoPage::STATE state;
        std::shared_ptr<WdoIOBuffer> buffer;
    };
    std::vector<Page> pages = {
        {"written-1", WdoPage::WRITTEN, nullptr},   {"prefetched-1", WdoPage::PREFETCHED, nullptr},
        {"reading", WdoPage::READING, nullptr},     {"prefetched-2", WdoPage::PREFETCHED, nullptr},
        {"uploading", WdoPage::UPLOADING, nullptr}, {"written-2", WdoPage::WRITTEN, nullptr},
        {"default", WdoPage::DEFAULT, nullptr},
    };
    for (auto& page : pages) {
        page.buffer = service->acquire(ctx, 10, ioOptions(std::nullopt, dir / page.name));
        ASSERT_TRUE(page.buffer);
        ASSERT_EQ(page.buffer->write(ctx, page.name, 7), 7);
        service->updateState(ctx, page.buffer, page.state, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // distinct last-active times
    }
    ASSERT_TRUE(ctx->isOk());
    const auto aliveNames = [&] {
        std::string names;
        for (const auto& page : pages) {
            names += ioAlive(page.buffer) ? std::string(page.name) + " " : "";
        }
        return names;
    };
    // 70 used; 40 more need 10 freed: the older prefetched page goes first.
    auto a = service->acquire(ctx, 40, nullptr);
    ASSERT_TRUE(a);
    EXPECT_EQ(aliveNames(), "written-1 reading prefetched-2 uploading written-2 default ");
    // 100 used; 30 more: the other prefetched page, then the written ones, oldest first.
    auto b = service->acquire(ctx, 30, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(aliveNames(), "reading uploading default ");
    EXPECT_EQ(ioFile(dir / "written-1"), "written") << "a written page is spilled before it is dropped";
    EXPECT_EQ(ioFile(dir / "written-2"), "written");
    EXPECT_FALSE(std::filesystem::exists(dir / "prefetched-1")) << "only written pages spill";
    // Pages being read or uploaded are never evicted: the pool overflows instead.
    b.reset();
    a.reset();
    service->updateState(ctx, pages.back().buffer, WdoPage::RESERVED_4, nullptr);
    auto c = service->acquire(ctx, 90, nullptr);
    ASSERT_TRUE(c);
    EXPECT_EQ(aliveNames(), "reading uploading ");
}

TEST(WdoIOBufferServiceTest, AWrittenPageThatCannotSpillStaysInMemory) {
    IoPoolScope pool(100);
    ScratchDir dir;
    const std::string occupied = dir.write("occupied", "someone else's file");
    const std::string target = dir.write("target", "target");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    struct Case {
        const char* name;
        std::shared_ptr<WdoOptions> options;
    };
    const Case cases[] = {
        {"no spill path", ioOptions(2)},
        {"a file already at the path", ioOptions(2, occupied)},
        {"a link at the path", ioOptions(2, link)},
        {"a directory that does not exist", ioOptions(2, dir / "no/such/dir/file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = ioService(0);
        auto ctx = ioCtx();
        auto page = service->acquire(ctx, 60, c.options);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->write(ctx, "data", 4), 4);
        service->updateState(ctx, page, WdoPage::WRITTEN, nullptr);
        auto other = service->acquire(ctx, 60, nullptr);
        ASSERT_TRUE(other) << "allocated beyond the pool after the wait";
        EXPECT_TRUE(ctx->isOk()) << "eviction failures do not reach the caller";
        EXPECT_EQ(ioWritten(page), "data");
        EXPECT_EQ(service->getConsumedBytesByState(WdoPage::WRITTEN), 60) << "still listed";
    }
    EXPECT_EQ(ioFile(occupied), "someone else's file");
    EXPECT_EQ(ioFile(target), "target");
}

// A page still referenced (a running operation, a getPage caller) outlives its eviction;
// a write reaching it then would land in memory nobody reads again.
TEST(WdoIOBufferServiceTest, ASpilledPageTakesNoMoreWrites) {
    IoPoolScope pool(100);
    auto service = ioService();
    ScratchDir dir;
    auto ctx = ioCtx();
    auto buffer = service->acquire(ctx, 60, ioOptions(WdoPage::WRITE_OPEN, dir / "block"));
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->write(ctx, "abc", 3), 3);
    service->updateState(ctx, buffer, WdoPage::WRITTEN, nullptr);
    const auto held = buffer->getPage(ctx);
    ASSERT_TRUE(held);
    ASSERT_TRUE(service->acquire(ctx, 60, nullptr));
    EXPECT_EQ(ioFile(dir / "block"), "abc");
    EXPECT_EQ(buffer->write(ctx, "def", 3), -1);
    EXPECT_EQ(*ctx->getErrMsg(), "page is null");
    EXPECT_EQ(held->offset, 3);
}

// Writers append to their pages while other threads keep taking memory, so written pages
// are spilled and read back again and again; every byte must arrive in order.
TEST(WdoIOBufferServiceTest, WritersLoseNoByteWhilePagesAreSpilled) {
    constexpr int kWriters = 4;
    constexpr int kChunks = 3000;
    constexpr int64_t kPage = 32768;
    IoPoolScope pool(2 * kPage + kPage / 2);  // never room for every writer's page at once
    auto service = ioService(20000);
    ScratchDir dir;
    std::atomic<bool> done{false};
    std::atomic<int> spills{0};
    std::thread squeezer([&] {
        while (!done) {
            auto ctx = ioCtx();
            auto taken = service->acquire(ctx, kPage, nullptr);
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    std::vector<std::string> results(kWriters);
    std::latch allHavePages(kWriters);
    // The writers take their pages one at a time: the room check of acquire does not hold the
    // service lock, so writers asking at once could all find room and none push another out.
    std::mutex oneAtATime;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const std::string path = dir / ("block-" + std::to_string(w));
            auto ctx = ioCtx();
            std::shared_ptr<WdoIOBuffer> buffer;
            {
                std::lock_guard turn(oneAtATime);
                buffer = service->acquire(ctx, kPage, ioOptions(WdoPage::WRITE_OPEN, path));
                // Listed at once, so the other writers' pages push it out before anyone writes.
                service->updateState(ctx, buffer, WdoPage::WRITTEN, nullptr);
            }
            allHavePages.arrive_and_wait();
            for (int i = 0; i < kChunks && buffer; ++i) {
                const std::string chunk = std::to_string(w) + ":" + std::to_string(i) + ";";
                int64_t n = buffer->write(ctx, chunk.data(), static_cast<int64_t>(chunk.size()));
                // A recovered page can be pushed out again before the write reaches it; the
                // writer then recovers once more. Every round must lose nothing.
                for (int round = 0; n < 0 && ctx->getStatus()->code == 1000 && round < 1000; ++round) {
                    ++spills;
                    ctx->clear();
                    buffer = service->acquire(ctx, kPage, ioOptions(WdoPage::UPLOADING, path));
                    if (!buffer) {
                        results[w] = "acquire failed: " + *ctx->getErrMsg();
                        return;
                    }
                    buffer->recoveryFromLocal(ctx);
                    if (!ctx->isOk()) {
                        results[w] = "recovery failed: " + *ctx->getErrMsg();
                        return;
                    }
                    n = buffer->write(ctx, chunk.data(), static_cast<int64_t>(chunk.size()));
                }
                if (n != static_cast<int64_t>(chunk.size())) {
                    results[w] = "write failed: " + std::to_string(ctx->getStatus()->code);
                    return;
                }
                service->updateState(ctx, buffer, WdoPage::WRITTEN, nullptr);
            }
            // The page stays listed as written, so the squeezer may spill it at any time, the
            // read below included: then its bytes are in the spill file.
            results[w] = ioWritten(buffer);
            if (results[w] == "<gone>") {
                results[w] = ioFile(path);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    done = true;
    squeezer.join();
    for (int w = 0; w < kWriters; ++w) {
        std::string expected;
        for (int i = 0; i < kChunks; ++i) {
            expected += std::to_string(w) + ":" + std::to_string(i) + ";";
        }
        EXPECT_EQ(results[w], expected) << "writer " << w;
    }
    EXPECT_GT(spills.load(), 0) << "the pool was small enough to make pages spill";
}

// Two first inits of one service at once: the first-init body runs once, with one caller's
// settings (the one line that names them), and each caller finds the service ready when its
// call returns.
TEST(WdoIOBufferServiceTest, TwoFirstInitsAtOnceRunTheFirstInitOnce) {
    IoPoolScope pool(1000);
    constexpr int kServices = 200;
    LogCapture log;
    std::atomic<int> notReady{0};
    for (int i = 0; i < kServices; ++i) {
        auto service = std::make_shared<WdoIOBufferService>();
        std::latch start(2);
        std::vector<std::thread> callers;
        for (int c = 0; c < 2; ++c) {
            callers.emplace_back([&, i, c] {
                WdoIOBufferServiceConf conf;
                conf.acquireWaitTotalMs = 10 * i + 1 + c;  // which service, and which caller
                auto ctx = ioCtx();
                start.arrive_and_wait();
                service->init(ctx, conf);
                if (!service->isInited()) {
                    ++notReady;
                }
            });
        }
        for (auto& caller : callers) {
            caller.join();
        }
    }
    std::map<int64_t, int> linesByService;
    std::istringstream lines(log.text());
    const std::string mark = "acquire wait total ms ";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(mark);
        if (line.find("Memory pool capacity") != std::string::npos && at != std::string::npos) {
            ++linesByService[(std::stoll(line.substr(at + mark.size())) - 1) / 10];
        }
    }
    const auto again = std::count_if(linesByService.begin(), linesByService.end(),
                                     [](const auto& entry) { return entry.second != 1; });
    EXPECT_EQ(again, 0) << "services whose first init ran more than once";
    EXPECT_EQ(linesByService.size(), static_cast<size_t>(kServices));
    EXPECT_EQ(notReady.load(), 0) << "callers that came back before the service was ready";
}

// Records the gauges the service publishes.
class IoRecordingMetrics : public WdoMetricsService {
public:
    IoRecordingMetrics() { init(1); }
    void setGauge(WdoMetricsType, const std::string& name, const std::vector<std::string>&, double value) override {
        std::lock_guard<std::mutex> guard(mutex);
        gauges.emplace_back(name, value);
    }
    std::vector<std::pair<std::string, double>> take() {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(gauges, {});
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> gauges;
};

TEST(WdoIOBufferServiceTest, MemoryGaugesArePublishedOncePerInterval) {
    IoPoolScope pool(1000);
    auto metrics = std::make_shared<IoRecordingMetrics>();
    MetricsServiceScope swap(metrics);
    struct Case {
        const char* name;
        int64_t interval;
        bool published;
    };
    for (const auto& c : {Case{"within the interval", 3600000, false}, Case{"interval passed", 0, true}}) {
        SCOPED_TRACE(c.name);
        auto service = std::make_shared<WdoIOBufferService>();
        auto ctx = ioCtx();
        WdoIOBufferServiceConf conf;
        conf.backgroundIntervalMs = c.interval;
        service->init(ctx, conf);
        metrics->take();  // the start-up values
        auto buffer = service->acquire(ctx, 300, nullptr);
        ASSERT_TRUE(buffer);
        const auto gauges = metrics->take();
        if (!c.published) {
            EXPECT_TRUE(gauges.empty());
            continue;
        }
        ASSERT_EQ(gauges.size(), 5u);
        const std::map<std::string, double> byName(gauges.begin(), gauges.end());
        EXPECT_EQ(byName.at(wdoMetricName(WdoMetric::MemoryTotalMaxBytes)), 1000);
        EXPECT_GT(byName.at(wdoMetricName(WdoMetric::MemoryTotalInuseBytes)), 0) << "the process's resident memory";
        EXPECT_EQ(byName.at(wdoMetricName(WdoMetric::MemoryIoBufferRatio)), 1.0);
        EXPECT_EQ(byName.at(wdoMetricName(WdoMetric::MemoryIoBufferMaxBytes)), 1000);
        EXPECT_EQ(byName.at(wdoMetricName(WdoMetric::MemoryIoBufferInuseBytes)), 300);
    }
}

TEST(WdoIOBufferServiceTest, TheWorkerStopsWhenAsked) {
    auto never = std::make_shared<WdoIOBufferService>();
    never->stopBackgroundThread();  // never started: returns at once

    auto service = std::make_shared<WdoIOBufferService>();
    auto ctx = ioCtx();
    WdoIOBufferServiceConf conf;
    conf.backgroundThreadEnable = true;
    conf.backgroundIntervalMs = 3600000;
    service->init(ctx, conf);
    const auto start = std::chrono::steady_clock::now();
    service->destroy(ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "a stop does not wait out the interval";
    EXPECT_FALSE(service->isInited());
    EXPECT_TRUE(service->acquire(ctx, 10, nullptr)) << "still serves after destroy";
}

}  // namespace
