// The positioned reader's rules over a range source: bounds, end of file, refresh, failed
// and lying fills, sequential position, seek/skip/available, vectored merging and overlap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/io/WcomPositionedReader.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/tests/MemoryRangeSource.h"
#include "wirax-store/tests/PrefetchTestSource.h"

namespace {

using range_testing::MemoryRangeSource;

struct Fixture {
    explicit Fixture(size_t size, uint32_t seed = 7)
        : source(std::make_shared<MemoryRangeSource>(prefetch_testing::patternBytes(size, seed))),
          reader(source),
          ctx(std::make_shared<WdoHandleCtx>()) {}
    std::string bytes(int64_t offset, int64_t n) const { return source->data().substr(offset, n); }
    int code() { return ctx->getStatus()->code; }

    std::shared_ptr<MemoryRangeSource> source;
    WcomPositionedReader reader;
    std::shared_ptr<WdoHandleCtx> ctx;
};

TEST(WcomPositionedReaderTest, PreadBoundsAndEndOfFile) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        int64_t offset;
        int64_t length;
        bool nullBuffer;
        int64_t result;
        int code;
    };
    const Case cases[] = {
        {"inside", 10, 20, false, 20, 0},
        {"crossing the end is cut", 90, 20, false, 10, 0},
        {"huge length does not overflow", 95, kMax, false, 5, 0},
        {"at the end", 100, 5, false, -1, 0},
        {"past the end", 1000, 5, false, -1, 0},
        {"huge offset", kMax, kMax, false, -1, 0},
        {"empty read inside", 3, 0, false, 0, 0},
        {"empty read at the end", 100, 0, true, 0, 0},
        {"empty read past the end", 101, 0, true, -1, 0},
        {"negative offset", -1, 5, false, 0, 4120},
        {"negative length", 0, -5, false, 0, 4120},
        {"null buffer", 0, 5, true, 0, 4120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(100);
        std::string buffer(128, '\0');
        int64_t got = f.reader.pread(f.ctx, c.offset, c.length, c.nullBuffer ? nullptr : buffer.data());
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(f.code(), c.code);
        if (got > 0) {
            EXPECT_EQ(buffer.substr(0, got), f.bytes(c.offset, got));
        }
        for (const auto& [offset, length] : f.source->fills()) {
            EXPECT_LE(offset + length, 100);
        }
        EXPECT_EQ(f.reader.tell(), 0);
    }
}

TEST(WcomPositionedReaderTest, EndOfFileIsCheckedAgainstARefreshedLength) {
    Fixture f(100);
    f.source->hideTail(60);
    std::string buffer(100, '\0');
    // A read crossing the known end is cut there without a refresh ...
    EXPECT_EQ(f.reader.pread(f.ctx, 50, 30, buffer.data()), 10);
    EXPECT_EQ(f.source->refreshes(), 0);
    // ... and one starting at it refreshes once and reads what arrived.
    EXPECT_EQ(f.reader.pread(f.ctx, 60, 30, buffer.data()), 30);
    EXPECT_EQ(f.source->refreshes(), 1);
    EXPECT_EQ(buffer.substr(0, 30), f.bytes(60, 30));
    // The end after a refresh is the end: -1 without an error.
    EXPECT_EQ(f.reader.pread(f.ctx, 100, 1, buffer.data()), -1);
    EXPECT_EQ(f.source->refreshes(), 2);
    EXPECT_TRUE(f.ctx->isOk());
}

TEST(WcomPositionedReaderTest, AFailedReadReportsOnlyTheBytesPlaced) {
    struct Case {
        const char* name;
        int failureCode;
        int64_t countSkew;
        int64_t expected;
        int code;
    };
    const Case cases[] = {
        {"failure after 7 bytes", 3005, 0, 7, 3005},
        {"short count without failure", 0, 0, 7, 3005},
        {"count above the asked length", 0, 5, 0, 3005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(100);
        f.source->failureCode = c.failureCode;
        f.source->countSkew = c.countSkew;
        if (c.countSkew == 0) {
            f.source->failAt = 20;
            f.source->placed = 7;
        }
        std::string buffer(30, '\0');
        int64_t got = f.reader.read(f.ctx, 30, buffer.data());
        EXPECT_EQ(f.code(), c.code);
        if (c.countSkew == 0) {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(f.reader.tell(), c.expected);
        } else {
            // A source claiming more than asked is not believed for any byte beyond the ask.
            EXPECT_EQ(got, 30);
            EXPECT_EQ(f.reader.tell(), 30);
        }
    }
}

TEST(WcomPositionedReaderTest, ReadFullyFailsAtTheEndWithTheBytesPlaced) {
    Fixture f(100);
    std::string buffer(50, '\0');
    int64_t placed = -7;
    ASSERT_TRUE(f.reader.seek(f.ctx, 80));
    EXPECT_FALSE(f.reader.readFully(f.ctx, 50, buffer.data(), &placed));
    EXPECT_EQ(f.code(), 4126);
    EXPECT_EQ(placed, 20);
    EXPECT_EQ(f.reader.tell(), 100);
    EXPECT_EQ(buffer.substr(0, 20), f.bytes(80, 20));

    Fixture g(100);
    std::string whole(90, '\0');
    EXPECT_TRUE(g.reader.readFully(g.ctx, 10, 90, whole.data()));
    EXPECT_EQ(whole, g.bytes(10, 90));
    EXPECT_EQ(g.reader.tell(), 0);

    // A growing source: the part past the known end is asked for after one refresh, so a
    // read of bytes that exist never fails as an end of file.
    Fixture h(100);
    h.source->hideTail(60);
    std::string grown(30, '\0');
    EXPECT_TRUE(h.reader.readFully(h.ctx, 50, 30, grown.data(), &placed));
    EXPECT_EQ(placed, 30);
    EXPECT_EQ(grown, h.bytes(50, 30));
    EXPECT_EQ(h.source->refreshes(), 1);

    // An empty readFully exactly at the end is done; past the end it is an end of file. The
    // asynchronous form keeps the same rules.
    struct Case {
        int64_t offset, length;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{100, 0, true}, {101, 0, false}, {90, 10, true}, {90, 11, false}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        for (bool async : {false, true}) {
            Fixture e(100);
            std::string out(16, '\0');
            bool ok = async ? fluxcoro::coro::syncAwait(e.reader.asyncReadFully(e.ctx, c.offset, c.length, out.data()))
                            : e.reader.readFully(e.ctx, c.offset, c.length, out.data());
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(e.ctx->isOk(), c.ok);
            if (!c.ok) {
                EXPECT_EQ(e.code(), 4126);
            }
        }
    }
}

TEST(WcomPositionedReaderTest, SeekSkipAndAvailableStayInsideTheFile) {
    Fixture f(100);
    EXPECT_EQ(f.reader.available(f.ctx), 100);
    EXPECT_EQ(f.reader.skip(f.ctx, 30), 30);
    EXPECT_EQ(f.reader.available(f.ctx), 70);
    EXPECT_EQ(f.reader.skip(f.ctx, -5), 0);
    EXPECT_EQ(f.reader.skip(f.ctx, std::numeric_limits<int64_t>::max()), 70);
    EXPECT_EQ(f.reader.tell(), 100);
    EXPECT_EQ(f.reader.available(f.ctx), 0);
    EXPECT_EQ(f.reader.skip(f.ctx, 1), 0);
    char byte = 0;
    EXPECT_EQ(f.reader.read(f.ctx, 1, &byte), -1);
    EXPECT_TRUE(f.ctx->isOk());

    EXPECT_TRUE(f.reader.seek(f.ctx, 100));
    EXPECT_TRUE(f.reader.seek(f.ctx, 0));
    EXPECT_FALSE(f.reader.seek(f.ctx, 101));
    EXPECT_EQ(f.code(), 4126);
    EXPECT_EQ(f.reader.tell(), 0);
    f.ctx->clear();
    EXPECT_FALSE(f.reader.seek(f.ctx, -1));
    EXPECT_EQ(f.code(), 4120);

    // A seek past the known end of a growing source refreshes before it refuses.
    Fixture g(100);
    g.source->hideTail(40);
    EXPECT_TRUE(g.reader.seek(g.ctx, 90));
    EXPECT_EQ(g.reader.available(g.ctx), 10);
}

std::vector<std::shared_ptr<WdoPreadRange>> makeRanges(std::vector<std::string>& buffers,
                                                       const std::vector<std::pair<int64_t, int64_t>>& asked) {
    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
    buffers.assign(asked.size(), std::string());
    for (size_t i = 0; i < asked.size(); ++i) {
        buffers[i].assign(static_cast<size_t>(asked[i].second), '\x5a');
        auto range = std::make_shared<WdoPreadRange>();
        range->offset = asked[i].first;
        range->length = asked[i].second;
        range->buffer = buffers[i].data();
        ranges.push_back(range);
    }
    return ranges;
}

TEST(WcomPositionedReaderTest, VectoredReadFillsEveryRangeAndMergesNearOnes) {
    Fixture f(1 << 20);
    std::vector<std::string> buffers;
    // Unordered, overlapping, nested, duplicated, adjacent, far apart and past the end.
    const std::vector<std::pair<int64_t, int64_t>> asked = {
        {5000, 4096}, {0, 4096}, {2048, 4096}, {1000, 100}, {0, 4096}, {900000, 4096}, {(1 << 20) - 100, 4096},
        {2 << 20, 10}};
    auto ranges = makeRanges(buffers, asked);
    int64_t total = f.reader.preadv(f.ctx, ranges);
    ASSERT_TRUE(f.ctx->isOk());
    EXPECT_EQ(total, 4096 + 4096 + 4096 + 100 + 4096 + 4096 + 100);
    for (size_t i = 0; i + 2 < asked.size(); ++i) {
        EXPECT_EQ(buffers[i], f.bytes(asked[i].first, asked[i].second)) << "range " << i;
    }
    EXPECT_EQ(buffers[6].substr(0, 100), f.bytes((1 << 20) - 100, 100));
    EXPECT_EQ(buffers[7], std::string(10, '\x5a'));
    // The five near ranges are one fill; the far one and the tail one fill on their own.
    EXPECT_EQ(f.source->fills().size(), 3u);
}

TEST(WcomPositionedReaderTest, VectoredReadFailureCountsOnlyCopiedBytes) {
    Fixture f(100000);
    f.source->failAt = 3000;
    f.source->placed = 3000;  // the merged fill [0, 9000) places 3000 bytes and fails
    std::vector<std::string> buffers;
    auto ranges = makeRanges(buffers, {{0, 2000}, {1000, 4000}, {5000, 4000}});
    int64_t total = f.reader.preadv(f.ctx, ranges);
    EXPECT_EQ(f.code(), 3005);
    EXPECT_EQ(total, 2000 + 2000);
    EXPECT_EQ(buffers[0], f.bytes(0, 2000));
    EXPECT_EQ(buffers[1].substr(0, 2000), f.bytes(1000, 2000));
    EXPECT_EQ(buffers[2], std::string(4000, '\x5a'));

    Fixture g(100);
    std::vector<std::string> none;
    auto bad = makeRanges(none, {{0, 10}, {-1, 10}});
    EXPECT_EQ(g.reader.preadv(g.ctx, bad), 0);
    EXPECT_EQ(g.code(), 4120);
    EXPECT_TRUE(g.source->fills().empty());
}

// Each merged group reads on a context of its own, made by the settings' hook from the
// caller's; a failed group does not stop the later ones, the failure reported is the first
// failed group's, and the staging pages of groups of several ranges go back to the pool.
TEST(WcomPositionedReaderTest, VectoredGroupsRunToTheirEndEachOnItsOwnContext) {
    auto source = std::make_shared<MemoryRangeSource>(prefetch_testing::patternBytes(1 << 20, 5));
    source->failAt = 300000;
    source->placed = 10;
    auto caller = std::make_shared<WdoHandleCtx>();
    std::vector<std::shared_ptr<WdoHandleCtx>> made;
    WcomPositionedReader::Settings settings;
    settings.groupContext = [&](const std::shared_ptr<WdoHandleCtx>& from) -> std::shared_ptr<WdoHandleCtx> {
        EXPECT_EQ(from, caller);
        made.push_back(std::make_shared<WdoHandleCtx>());
        return made.back();
    };
    WcomPositionedReader reader(source, settings);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    const int64_t before = service->getTotalConsumedBytes();
    std::vector<std::string> buffers;
    // Three groups: one range, a failing one, and two ranges read through a staging page.
    auto ranges = makeRanges(buffers, {{0, 100}, {300000, 100}, {600000, 100}, {600200, 50}});
    std::shared_ptr<WdoHandleCtx> ctx = caller;
    const int64_t total = reader.preadv(ctx, ranges);
    EXPECT_EQ(caller->getStatus()->code, 3005);
    EXPECT_EQ(total, 100 + 10 + 100 + 50);
    EXPECT_EQ(buffers[0], source->data().substr(0, 100));
    EXPECT_EQ(buffers[1].substr(0, 10), source->data().substr(300000, 10));
    EXPECT_EQ(buffers[2], source->data().substr(600000, 100)) << "the group after the failed one is read";
    EXPECT_EQ(buffers[3], source->data().substr(600200, 50));
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(made[0]->isOk());
    EXPECT_EQ(made[1]->getStatus()->code, 3005);
    EXPECT_TRUE(made[2]->isOk());
    EXPECT_EQ(source->fills().size(), 3u);
    EXPECT_EQ(service->getTotalConsumedBytes(), before) << "the staging page is back";
}

// The caller's list comes back in offset order, equal offsets by length, the equal ones in
// the order given; a refused list is left as it was.
TEST(WcomPositionedReaderTest, VectoredReadLeavesTheCallersListSorted) {
    Fixture f(1000);
    std::vector<std::string> buffers;
    auto ranges = makeRanges(buffers, {{300, 10}, {0, 10}, {300, 5}, {0, 10}, {999, 1}, {20, 0}});
    const auto given = ranges;
    EXPECT_EQ(f.reader.preadv(f.ctx, ranges), 36);
    ASSERT_TRUE(f.ctx->isOk());
    const std::vector<std::shared_ptr<WdoPreadRange>> sorted = {given[1], given[3], given[5],
                                                                given[2], given[0], given[4]};
    EXPECT_EQ(ranges, sorted);
    for (size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(buffers[i], f.bytes(given[i]->offset, given[i]->length)) << "range " << i;
    }

    auto refused = makeRanges(buffers, {{300, 10}, {0, 10}, {5, 1}});
    refused[2]->length = -1;
    const auto before = refused;
    EXPECT_EQ(f.reader.preadv(f.ctx, refused), 0);
    EXPECT_EQ(f.code(), 4120);
    EXPECT_EQ(refused, before);
}

// With refuseRangesPastEnd a range ending past the end fails the whole read before any fill
// (sums that would overflow included), after one refresh that may bring the bytes.
TEST(WcomPositionedReaderTest, RangesPastTheEndAreRefusedWhenTheSettingsSaySo) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    WcomPositionedReader::Settings strict;
    strict.refuseRangesPastEnd = true;
    struct Case {
        int64_t offset, length;
        int code;
    } cases[] = {
        {990, 10, 0},    {1000, 0, 0},         {991, 10, 1001}, {1001, 0, 1001},
        {1, 1000, 1001}, {kMax - 5, 10, 1001}, {5, kMax, 1001}, {-1, 10, 4120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        auto source = std::make_shared<MemoryRangeSource>(prefetch_testing::patternBytes(1000, 3));
        WcomPositionedReader reader(source, strict);
        auto ctx = std::make_shared<WdoHandleCtx>();
        char sink[16] = {};
        std::vector<std::string> buffers;
        auto ranges = makeRanges(buffers, {{0, 10}});
        ranges.push_back(std::make_shared<WdoPreadRange>());
        ranges.back()->offset = c.offset;
        ranges.back()->length = c.length;
        ranges.back()->buffer = sink;
        int64_t total = reader.preadv(ctx, ranges);
        EXPECT_EQ(ctx->getStatus()->code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(total, 0);
            EXPECT_TRUE(source->fills().empty());
            EXPECT_EQ(buffers[0], std::string(10, '\x5a'));
        } else {
            EXPECT_EQ(total, 10 + c.length);
        }
        // The same range read whole, in both forms: refused before any fill too, with 4126.
        const int wholeCode = c.code == 1001 ? 4126 : c.code;
        for (bool async : {false, true}) {
            SCOPED_TRACE(async ? "async readFully" : "readFully");
            auto whole = std::make_shared<WdoHandleCtx>();
            const size_t fillsBefore = source->fills().size();
            int64_t placed = -1;
            std::memset(sink, 0x5a, sizeof sink);
            const bool ok =
                async ? fluxcoro::coro::syncAwait(reader.asyncReadFully(whole, c.offset, c.length, sink, &placed))
                      : reader.readFully(whole, c.offset, c.length, sink, &placed);
            EXPECT_EQ(ok, wholeCode == 0);
            EXPECT_EQ(whole->getStatus()->code, wholeCode);
            EXPECT_EQ(placed, wholeCode == 0 ? c.length : 0);
            if (wholeCode != 0) {
                EXPECT_EQ(source->fills().size(), fillsBefore);
                EXPECT_EQ(std::string(sink, sizeof sink), std::string(sizeof sink, '\x5a'));
            }
        }
    }
    // A growing source: the refresh brings the bytes, and the range is read whole.
    Fixture g(1000);
    g.source->hideTail(600);
    WcomPositionedReader reader(g.source, strict);
    std::vector<std::string> buffers;
    auto ranges = makeRanges(buffers, {{550, 100}});
    EXPECT_EQ(reader.preadv(g.ctx, ranges), 100);
    EXPECT_TRUE(g.ctx->isOk());
    EXPECT_EQ(g.source->refreshes(), 1);
    EXPECT_EQ(buffers[0], g.bytes(550, 100));
}

TEST(WcomPositionedReaderTest, AsyncAndConcurrentPositionalReadsAgreeWithTheSource) {
    Fixture f(1 << 16);
    std::string buffer(300, '\0');
    EXPECT_EQ(fluxcoro::coro::syncAwait(f.reader.asyncPread(f.ctx, 65436, 300, buffer.data())), 100);
    EXPECT_EQ(buffer.substr(0, 100), f.bytes(65436, 100));
    EXPECT_EQ(fluxcoro::coro::syncAwait(f.reader.asyncPread(f.ctx, 1 << 16, 1, buffer.data())), -1);

    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&f, &mismatches, t] {
            auto ctx = std::make_shared<WdoHandleCtx>();
            std::string local(512, '\0');
            for (int i = 0; i < 200; ++i) {
                int64_t offset = (t * 7919 + i * 331) % (1 << 16);
                int64_t got = f.reader.pread(ctx, offset, 512, local.data());
                if (got <= 0 || local.substr(0, got) != f.bytes(offset, got)) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
