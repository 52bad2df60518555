// Fixed-block read-ahead over an in-memory source whose fetches are counted: when
// read-ahead starts, how its window grows, what a seek drops, and how a reader falls back
// when a block cannot be held, always with the right bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPrereadControllerFixedBlockImpl.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"
#include "wirax-store/tests/PrefetchTestSource.h"

namespace {

using prefetch_testing::MemorySource;
using prefetch_testing::patternBytes;
using prefetch_testing::RecordingSink;
using Fixed = WcomPrereadControllerFixedBlockImpl;

// Must equal the bufferSize text in fbOptions. The tests work out expected offsets, fetch lengths
// and task starts in units of kBlock, so changing one without the other breaks the expected fetch
// lists.
constexpr int64_t kBlock = 4096;

// Gives each test the same valid option set, as text, because the controller parses its own
// numbers. Read-ahead starts at the fourth block in a row, and a jump of up to one block does not
// count as a seek. Only the cap on the window varies between tests, and "0" turns read-ahead off.
WcomPrereadOptions fbOptions(const char* maxPrereadCnt = "48") {
    return {{"fileName", "f"},
            {"bufferSize", "4096"},
            {"triggerThreshold", "4"},
            {"maxPrereadCnt", maxPrereadCnt},
            {"seekIgnoreRange", "4096"}};
}

// The message pointer is null when the context holds no error, so that case is mapped to an empty
// string and the result can be streamed or compared directly.
std::string fbMessage(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : "";
}

// Reads [offset, offset + length) through the controller and checks the bytes.
void fbRead(Fixed& controller, const MemorySource& source, int64_t offset, int64_t length) {
    std::string out(static_cast<size_t>(length), '\0');
    // A fresh context for each read keeps an error from an earlier read out of this check.
    auto ctx = std::make_shared<WdoHandleCtx>();
    controller.read(ctx, offset, length, out.data());
    // A fatal assertion leaves only this helper, not the calling test, so after a bad read the
    // caller's loop goes on and reports later offsets too. The offset in the message tells the
    // failures apart.
    ASSERT_TRUE(ctx->isOk()) << fbMessage(ctx) << " at " << offset;
    ASSERT_EQ(out, source.data().substr(static_cast<size_t>(offset), static_cast<size_t>(length)))
        << "bytes at " << offset << "~" << length;
}

// Turns the source's recorded tasks into block numbers, so a task at byte 16384 is listed as 4.
// Tasks stay in this list after the reader has used them, which lets a test check the whole
// submission history.
std::vector<int64_t> fbTaskStarts(const MemorySource& source) {
    std::vector<int64_t> starts;
    for (auto& task : source.tasks()) {
        starts.push_back(task->getOffset() / kBlock);
    }
    return starts;
}

TEST(WcomPrereadFixedBlockTest, OptionsAreParsedStrictlyAndBadValuesNameTheirKey) {
    struct Case {
        const char* key;
        const char* value;
        // Matched as a substring of the error, so a row may give just the start of the message.
        const char* errorPart;  // null: accepted
    };
    // Each row replaces one key in an otherwise valid set, so an error can only come from that
    // key. The limits differ by key: 2147483648, one above the 32-bit maximum, is refused for
    // triggerThreshold and seekIgnoreRange, while bufferSize accepts 8589934592 and fails only
    // beyond 64 bits. A negative maxPrereadCnt is accepted, but a negative threshold or seek range
    // is not.
    const Case cases[] = {
        {"bufferSize", "12abc", "bufferSize is not a whole number: \"12abc\""},
        {"bufferSize", "abc", "bufferSize is not a whole number"},
        {"bufferSize", "", "bufferSize is not a whole number"},
        {"bufferSize", " 12", "bufferSize is not a whole number"},
        {"bufferSize", "+12", "bufferSize is not a whole number"},
        {"bufferSize", "0", "bufferSize must be at least 1"},
        {"bufferSize", "-4096", "bufferSize must be at least 1"},
        {"bufferSize", "99999999999999999999", "bufferSize is out of range"},
        {"triggerThreshold", "2147483648", "triggerThreshold is out of range"},
        {"triggerThreshold", "-1", "triggerThreshold must be at least 0"},
        {"maxPrereadCnt", "4.5", "maxPrereadCnt is not a whole number"},
        {"seekIgnoreRange", "2147483648", "seekIgnoreRange is out of range"},
        {"seekIgnoreRange", "-1", "seekIgnoreRange must be at least 0"},
        {"maxPrereadCnt", "-3", nullptr},
        {"seekIgnoreRange", "0", nullptr},
        {"bufferSize", "8589934592", nullptr},
    };
    auto source = std::make_shared<MemorySource>(patternBytes(100, 1));
    for (const auto& c : cases) {
        auto options = fbOptions();
        options[c.key] = c.value;
        auto parsed = Fixed::parseOptions(options);
        // Capture starts after the direct parseOptions call, so the text checked below must have
        // been logged by factory itself.
        LogCapture log;
        auto controller = Fixed::factory(source, 100, options, nullptr);
        if (c.errorPart) {
            ASSERT_FALSE(parsed.has_value()) << c.key << "=" << c.value;
            EXPECT_NE(parsed.error().find(c.errorPart), std::string::npos) << parsed.error();
            // Bad options make factory return null after logging the reason, so callers have to
            // check the pointer.
            EXPECT_EQ(controller, nullptr) << c.key << "=" << c.value;
            EXPECT_TRUE(log.contains(c.errorPart)) << log.text();
        } else {
            EXPECT_TRUE(parsed.has_value()) << c.key << "=" << c.value << ": " << parsed.error();
            EXPECT_NE(controller, nullptr);
        }
    }
}

TEST(WcomPrereadFixedBlockTest, MissingKeysTakeTheirDefaults) {
    LogCapture log;
    auto parsed = Fixed::parseOptions({{"fileName", "name"}});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->fileName, "name");
    EXPECT_EQ(parsed->bufferSize, 1048576);
    EXPECT_EQ(parsed->triggerThreshold, 4);
    EXPECT_EQ(parsed->maxPrereadCnt, 48);
    EXPECT_EQ(parsed->seekIgnoreRange, 1048576);
    EXPECT_TRUE(log.contains("Failed to find key bufferSize from supplied options")) << log.text();
    // The defaults are handed out as text in the form parseOptions accepts, and must agree with
    // the parsed numbers checked above. There is no default for fileName.
    const WcomPrereadOptions defaults = {
        {"bufferSize", "1048576"}, {"triggerThreshold", "4"}, {"maxPrereadCnt", "48"}, {"seekIgnoreRange", "1048576"}};
    EXPECT_EQ(Fixed::getDefaultOptions(), defaults);
}

TEST(WcomPrereadFixedBlockTest, SequentialReadStartsReadAheadAfterTheFourthBlock) {
    auto source = std::make_shared<MemorySource>(patternBytes(16 * kBlock, 2));
    auto controller = Fixed::factory(source, 16 * kBlock, fbOptions(), nullptr);
    for (int64_t block = 0; block < 4; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    // Each entry is a kind, an offset and a length. Kind 'b' is a block the reader fetched itself,
    // 't' is a read-ahead task and 'f' is the fallback into the caller's memory. With a threshold
    // of 4, the fourth consecutive block triggers the first two tasks.
    const std::vector<MemorySource::Fetch> direct = {{'b', 0, kBlock},          {'b', kBlock, kBlock},
                                                     {'b', 2 * kBlock, kBlock}, {'b', 3 * kBlock, kBlock},
                                                     {'t', 4 * kBlock, kBlock}, {'t', 5 * kBlock, kBlock}};
    EXPECT_EQ(source->fetches(), direct) << "blocks 0-3 read directly; block 3 starts read-ahead of 4 and 5";
    EXPECT_EQ(controller->getPrereadCount(), 2);
    for (int64_t block = 4; block < 16; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    EXPECT_EQ(source->count('b'), 4) << "every later block came from read-ahead";
    EXPECT_EQ(source->count('f'), 0);
    // Counts fetches of any kind, so a block that was both read ahead and read directly would show
    // up here as 2.
    for (int64_t block = 0; block < 16; ++block) {
        EXPECT_EQ(source->timesFetched(block * kBlock, kBlock), 1) << "block " << block << " downloaded once";
    }
}

TEST(WcomPrereadFixedBlockTest, ReadsWithinAndAcrossBlocksAreServedFromTheHeldBlock) {
    auto source = std::make_shared<MemorySource>(patternBytes(3 * kBlock + 100, 3));
    auto controller = Fixed::factory(source, 3 * kBlock + 100, fbOptions(), nullptr);
    // Asks for 20 bytes but fetches all of block 0, which then serves the next read and the first
    // 7 bytes of the one after it.
    fbRead(*controller, *source, 10, 20);
    fbRead(*controller, *source, 30, 1000);
    fbRead(*controller, *source, kBlock - 7, 14);   // spans blocks 0 and 1
    fbRead(*controller, *source, 3 * kBlock, 100);  // the short last block
    fbRead(*controller, *source, 3 * kBlock + 99, 1);
    // Five reads cost three fetches. Block 2 is never asked for and never fetched, and the fetch
    // of block 3 is cut to the 100 bytes that exist instead of running past the end of the source.
    const std::vector<MemorySource::Fetch> expected = {{'b', 0, kBlock}, {'b', kBlock, kBlock}, {'b', 3 * kBlock, 100}};
    EXPECT_EQ(source->fetches(), expected);
}

// The window is sampled over blocks 5 to 8; `ready` says which of their tasks had finished
// when the reader reached them. A window with misses grows the count by (2 - hits/4),
// rounded half away from zero.
TEST(WcomPrereadFixedBlockTest, WindowGrowsWithTheMissesOfEachFourBlockWindow) {
    struct Case {
        std::vector<int64_t> readyBlocks;
        int32_t countAfter;
    };
    // The count starts at 2. With one hit, for example, it becomes 2 x (2 - 1/4) = 3.5, which
    // rounds to 4. Four hits leave it alone, since read-ahead already keeps up with the reader.
    const Case cases[] = {
        {{}, 4},            // 0 hits: 2 x 2
        {{5}, 4},           // 1 hit: 3.5 rounds to 4
        {{5, 6}, 3},        // 2 hits: 3
        {{5, 6, 7}, 3},     // 3 hits: 2.5 rounds away from zero to 3
        {{5, 6, 7, 8}, 2},  // no miss: unchanged
    };
    for (const auto& c : cases) {
        // In this mode a task counts as a miss unless its offset was passed to readyAt, which
        // makes the hit count of the window exact instead of dependent on timing.
        auto source = std::make_shared<MemorySource>(patternBytes(32 * kBlock, 4), MemorySource::Mode::Lazy);
        for (auto block : c.readyBlocks) {
            source->readyAt(block * kBlock);
        }
        auto controller = Fixed::factory(source, 32 * kBlock, fbOptions(), nullptr);
        // Blocks 0 to 3 are read directly and block 4 is the first from read-ahead, but it is not
        // sampled. Stopping at block 8 completes exactly one window of four samples.
        for (int64_t block = 0; block <= 8; ++block) {
            fbRead(*controller, *source, block * kBlock, kBlock);
            // Only three of the four samples are in at block 7, so the count must not have moved
            // yet.
            if (block == 7) {
                EXPECT_EQ(controller->getPrereadCount(), 2) << "no change inside the window";
            }
        }
        EXPECT_EQ(controller->getPrereadCount(), c.countAfter) << c.readyBlocks.size() << " ready";
    }
}

TEST(WcomPrereadFixedBlockTest, WindowNeverGrowsBeyondTheMaximum) {
    // No task is marked ready, so every window is all misses and the count doubles: 2, 4, 8, then
    // 10 instead of 16. The source is twice as long as the part read, so its end never limits the
    // window.
    auto source = std::make_shared<MemorySource>(patternBytes(400 * kBlock, 5), MemorySource::Mode::Lazy);
    auto controller = Fixed::factory(source, 400 * kBlock, fbOptions("10"), nullptr);
    int32_t largest = 0;
    for (int64_t block = 0; block < 200; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
        largest = std::max(largest, controller->getPrereadCount());
        // Checked after every read, because an overshoot in the middle of the run would not show
        // in the final state. Two tasks above the maximum are tolerated.
        ASSERT_LE(controller->getTaskCount(), 10u + 2u) << "tasks in flight stay near the maximum";
    }
    EXPECT_EQ(largest, 10);
    EXPECT_EQ(source->count('b'), 4);
}

TEST(WcomPrereadFixedBlockTest, NoReadAheadWhenTheMaximumIsZero) {
    auto source = std::make_shared<MemorySource>(patternBytes(20 * kBlock, 6));
    auto controller = Fixed::factory(source, 20 * kBlock, fbOptions("0"), nullptr);
    for (int64_t block = 0; block < 20; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    // Twenty consecutive blocks are far past the trigger threshold, so only the zero maximum keeps
    // tasks from being submitted.
    EXPECT_EQ(source->submissions(), 0);
    EXPECT_EQ(source->count('b'), 20);
}

TEST(WcomPrereadFixedBlockTest, SeekBeyondTheIgnoreRangeSkipsQueuedTasksAndStartsOver) {
    // Tasks here stay queued until runAll, apart from the two marked ready. That leaves known
    // downloads pending when the seek happens.
    auto source = std::make_shared<MemorySource>(patternBytes(64 * kBlock, 7), MemorySource::Mode::Manual);
    source->readyAt(4 * kBlock);
    source->readyAt(5 * kBlock);
    auto controller = Fixed::factory(source, 64 * kBlock, fbOptions(), nullptr);
    for (int64_t block = 0; block <= 4; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    ASSERT_EQ(controller->getPrereadCount(), 2);
    // Block 3 submitted 4 and 5, and reading block 4 submitted 6 to keep two blocks ahead.
    ASSERT_EQ(fbTaskStarts(*source), (std::vector<int64_t>{4, 5, 6}));
    // The offset is 4097 bytes past the start of the previous read, one more than seekIgnoreRange,
    // yet it lies in the very next block and must not reset read-ahead. Serving it submits task 7.
    fbRead(*controller, *source, 5 * kBlock + 1, 10);  // one block on: not a seek
    ASSERT_EQ(controller->getPrereadCount(), 2) << "a step of one block is no seek";
    ASSERT_EQ(fbTaskStarts(*source), (std::vector<int64_t>{4, 5, 6, 7}));

    // Jumps from block 5 to block 40, well beyond the ignore range, so the window returns to zero
    // and the task list is emptied.
    fbRead(*controller, *source, 40 * kBlock, 10);
    EXPECT_EQ(controller->getPrereadCount(), 0);
    EXPECT_EQ(controller->getTaskCount(), 0u);
    for (auto& task : source->tasks()) {
        EXPECT_TRUE(task->isSkip()) << "the queued download at " << task->getOffset() << " is dropped unrun";
    }
    // Gives the queued tasks 6 and 7 their chance to run. As they are marked skipped, they must
    // finish without fetching anything.
    source->runAll();
    EXPECT_EQ(source->count('t'), 2) << "only the two tasks finished before the seek ever downloaded";
}

TEST(WcomPrereadFixedBlockTest, FailedReadAheadTaskIsReplacedByADirectRead) {
    auto source = std::make_shared<MemorySource>(patternBytes(12 * kBlock, 8));
    // Only read-ahead fetches fail at block 5. The reader's own fetch of that block still works,
    // so the read as a whole must succeed.
    source->failAt(5 * kBlock, "t");
    auto controller = Fixed::factory(source, 12 * kBlock, fbOptions(), nullptr);
    LogCapture log;
    for (int64_t block = 0; block < 12; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    source->clearFailures();
    // 20480 is the byte offset of block 5, and the leading "f" is the fileName from the options.
    // The failure is logged but does not reach the reader's context.
    EXPECT_TRUE(log.contains("f Error when get buffer from preread tasks for offset 20480, injected failure"))
        << log.text();
    EXPECT_EQ(source->count('b'), 5) << "blocks 0-3 and the failed block 5";
}

TEST(WcomPrereadFixedBlockTest, TaskWithAShortPageIsNotReadPastItsEnd) {
    auto source = std::make_shared<MemorySource>(patternBytes(8 * kBlock, 9), MemorySource::Mode::Ready);
    // Tasks finish but hold 100 bytes where 4096 are expected. Copying a full block from such a
    // buffer would run past its end, so the controller has to treat the task as failed.
    source->shortenTaskBuffersTo(100);
    auto controller = Fixed::factory(source, 8 * kBlock, fbOptions(), nullptr);
    for (int64_t block = 0; block < 8; ++block) {
        fbRead(*controller, *source, block * kBlock, kBlock);
    }
    // Four blocks come before read-ahead starts, and the other four have tasks that are too short.
    EXPECT_EQ(source->count('b'), 8) << "every block whose task failed was read directly";
}

// A block that cannot be buffered is read straight into the caller's memory, the whole
// rest of the request at once, and none of those bytes is downloaded a second time.
TEST(WcomPrereadFixedBlockTest, MemoryFallbackReadsTheRestOnceAndServesNoStaleBlock) {
    auto source = std::make_shared<MemorySource>(patternBytes(8 * kBlock, 10));
    auto sink = std::make_shared<RecordingSink>();
    // With read-ahead off, the fetch log holds only direct and fallback reads.
    auto controller = Fixed::factory(source, 8 * kBlock, fbOptions("0"), sink);
    fbRead(*controller, *source, 0, 100);
    source->failAt(kBlock, "b");  // the block path fails at block 1; the fallback starts there
    // Covers bytes 50 to 12337. The first 4046 come from the held block 0. Block 1 then fails, and
    // the remaining 12288 - 4046 = 8242 bytes are read from offset 4096 in a single fallback
    // fetch.
    fbRead(*controller, *source, 50, 3 * kBlock);
    const std::vector<MemorySource::Fetch> expected = {
        {'b', 0, kBlock}, {'b', kBlock, kBlock}, {'f', kBlock, 3 * kBlock - (kBlock - 50)}};
    EXPECT_EQ(source->fetches(), expected);
    EXPECT_EQ(sink->total(wdoMetricName(WdoMetric::PrefetchFallbackMemInsufficientCount)), 2);

    // Block 0 is no longer held: the failed step left nothing that could pass for it.
    source->clearFailures();
    source->clearLog();
    // Block 0 was held before the failure, so a fetch here proves that it was given up and not
    // served from a buffer the failed step may have touched.
    fbRead(*controller, *source, 0, kBlock);
    fbRead(*controller, *source, kBlock, 10);
    EXPECT_EQ(source->fetches(), (std::vector<MemorySource::Fetch>{{'b', 0, kBlock}, {'b', kBlock, kBlock}}));
}

TEST(WcomPrereadFixedBlockTest, FallbackFailureStopsTheReadWithItsError) {
    auto source = std::make_shared<MemorySource>(patternBytes(4 * kBlock, 11));
    // With no kind given, the failure hits the block read and the fallback alike, which leaves the
    // controller no other way to get the bytes.
    source->failAt(0);
    auto controller = Fixed::factory(source, 4 * kBlock, fbOptions(), nullptr);
    std::string out(10, '\0');
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Calls read directly because fbRead insists on success. The caller must see the source's own
    // code and message, not a general one from the controller.
    controller->read(ctx, 0, 10, out.data());
    EXPECT_EQ(ctx->getStatus()->code, 3005);
    EXPECT_EQ(fbMessage(ctx), "injected failure at 0");
}

TEST(WcomPrereadFixedBlockTest, RequestsOutsideTheSourceAndReadsAfterCloseAreRefused) {
    auto source = std::make_shared<MemorySource>(patternBytes(1000, 12));
    auto controller = Fixed::factory(source, 1000, fbOptions(), nullptr);
    struct Case {
        int64_t offset;
        int64_t length;
        const char* message;
    };
    // The end of the range is checked exactly: 995 + 6 = 1001 is refused, while 995 + 5 = 1000 is
    // allowed. An empty read at the very end of the source also succeeds.
    const Case cases[] = {{-1, 10, "Request out of range"},
                          {995, 6, "Request out of range"},
                          {0, -1, "Request out of range"},
                          {995, 5, nullptr},
                          {1000, 0, nullptr}};
    for (const auto& c : cases) {
        std::string out(16, '\0');
        auto ctx = std::make_shared<WdoHandleCtx>();
        controller->read(ctx, c.offset, c.length, out.data());
        if (c.message) {
            EXPECT_EQ(ctx->getStatus()->code, 1000) << c.offset << "~" << c.length;
            EXPECT_EQ(fbMessage(ctx), c.message);
        } else {
            EXPECT_TRUE(ctx->isOk()) << c.offset << "~" << c.length << ": " << fbMessage(ctx);
        }
    }
    // The read that follows is within range, so its refusal can only come from the closed state.
    controller->close();
    std::string out(10, '\0');
    auto ctx = std::make_shared<WdoHandleCtx>();
    controller->read(ctx, 0, 10, out.data());
    EXPECT_EQ(fbMessage(ctx), "Prereader already closed");
}

TEST(WcomPrereadFixedBlockTest, RandomSeeksReadTheRightBytes) {
    constexpr int64_t kSize = 50 * kBlock + 123;
    auto source = std::make_shared<MemorySource>(patternBytes(kSize, 13), MemorySource::Mode::Pool);
    auto controller = Fixed::factory(source, kSize, fbOptions(), nullptr);
    // A fixed seed gives the same offsets and lengths on every run, so a failing read can be
    // repeated, although the timing of the pool still varies.
    std::mt19937_64 random(42);
    int64_t offset = 0;
    for (int i = 0; i < 400; ++i) {
        // Mostly sequential runs, sometimes a jump, so read-ahead starts and resets.
        if (random() % 8 == 0) {
            offset = static_cast<int64_t>(random() % kSize);
        }
        // Lengths run from 0 to just under three blocks and are cut at the end of the source, so
        // empty reads, reads across blocks and the short last block all occur.
        const int64_t length = std::min<int64_t>(static_cast<int64_t>(random() % (3 * kBlock)), kSize - offset);
        fbRead(*controller, *source, offset, length);
        // Reaching the end wraps to offset 0, which is itself a long backward jump.
        offset = offset + length >= kSize ? 0 : offset + length;
    }
    controller->close();
}

TEST(WcomPrereadFixedBlockTest, ConcurrentReadersOverDifferentDataEachReadTheirOwnBytes) {
    constexpr int64_t kSize = 30 * kBlock;
    std::vector<std::shared_ptr<MemorySource>> sources;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        // Each source has its own seed and so its own bytes. A block that leaked from one reader
        // to another would fail the comparison in fbRead.
        sources.push_back(std::make_shared<MemorySource>(patternBytes(kSize, 100 + seed), MemorySource::Mode::Pool));
    }
    std::vector<std::thread> readers;
    for (auto& source : sources) {
        // The lambda copies the shared pointer, so the thread keeps its source alive. Each thread
        // also builds its own controller, so no controller is shared between readers.
        readers.emplace_back([source] {
            auto controller = Fixed::factory(source, kSize, fbOptions(), nullptr);
            for (int round = 0; round < 3; ++round) {
                // Steps of 1000 do not divide 4096, so some reads cross a block edge, such as the
                // one at 4000. Each new round jumps back to the start and makes read-ahead begin
                // again.
                for (int64_t offset = 0; offset < kSize; offset += 1000) {
                    fbRead(*controller, *source, offset, std::min<int64_t>(1000, kSize - offset));
                }
            }
        });
    }
    // Every thread must be joined before the vector goes away, because destroying a joinable
    // std::thread ends the program.
    for (auto& reader : readers) {
        reader.join();
    }
}

}  // namespace
