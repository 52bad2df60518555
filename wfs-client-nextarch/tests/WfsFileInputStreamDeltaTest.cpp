// Reading through the input stream what the plain block tests do not reach: a file with
// delta generations (normal, zero, imported-object and migrate-piece slices, and a gap) read
// byte for byte sequentially, positionally, vectored and from several threads; block tokens
// checked by the object store on ranged reads of block objects; the retries of a block
// whose set-up fails, which pause without holding the stream; the reload of a delta file's
// block map before reads once its sync interval has passed, with refused calls and a lazy
// stream's first length beside the readers that reload it.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoPreadRange.h"

namespace wfs_file_input_stream_delta_test {

using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

// A stream whose inner state the tests look at: the shared request options, and the pause
// between set-up attempts, shortened where a test counts pauses.
class PeekStream : public WfsFileInputStream {
public:
    std::shared_ptr<WfsHttpOptions> requestOptions() const { return requestOptions_; }
    void setRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }
};

class WfsFileInputStreamDeltaTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileInputStreamDeltaTest() : WfsDataSideSuite("deltas") {}

    void seedObjects(const std::vector<std::pair<std::string, std::string>>& items) {
        std::string json = R"({"bucket": "deltas", "objects": [)";
        for (size_t i = 0; i < items.size(); ++i) {
            json += (i ? "," : "") + std::string(R"({"key": ")") + items[i].first + R"(", "body_b64": ")" +
                    base64(items[i].second) + "\"}";
        }
        ASSERT_EQ(objects().request("POST", "/__control/objects", json + "]}").status, 200);
    }
    void seedInode(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    // Writes `bytes` over expected_ at `at`.
    void overlay(int64_t at, const std::string& bytes) { expected_.replace(at, bytes.size(), bytes); }

    // /d (file id 16400, 3200 bytes): blocks 21, 22, 23 of 1000 bytes each, then
    //   generation 2: [500, 1300) a normal delta block;
    //   generation 3: [1200, 1500) zeros, [2500, 2900) a normal delta block (index 1),
    //                 [100, 200) an imported object;
    //   generation 4: [2950, 3100) a migrated file's first piece, read from 2950 inside it;
    //   [3100, 3200) covered by nothing: zeros.
    // The stream loads block locations 2 x 1024 bytes at a time, so its first window ends inside
    // block 23, before the generations written over that block's tail.
    void seedDeltaFile() {
        const std::string b21 = bytesOf(1000, 21), b22 = bytesOf(1000, 22), b23 = bytesOf(1000, 23);
        const std::string d2 = bytesOf(800, 2), d3 = bytesOf(400, 3), imported = bytesOf(100, 7);
        const std::string piece = bytesOf(8000, 9);
        seedObjects({{"data/.tqrdata/21", b21},
                     {"data/.tqrdata/22", b22},
                     {"data/.tqrdata/23", b23},
                     {"data/.tqrdata/16400.delta/2/0", d2},
                     {"data/.tqrdata/16400.delta/3/1", d3},
                     {"data/imported/o1", imported},
                     {"imports/m9-0", piece}});
        seedInode(R"j([{"path": "/d", "fileId": 16400, "length": 3200,
            "blocks": [{"blockId": 21, "numBytes": 1000}, {"blockId": 22, "numBytes": 1000},
                       {"blockId": 23, "numBytes": 1000}],
            "deltas": [
              {"generationStamp": 2, "blocks": [{"fileOffset": 500, "numBytes": 800, "backendType": 1}]},
              {"generationStamp": 3, "blocks": [
                 {"fileOffset": 1200, "numBytes": 300, "backendType": 1, "dataType": 1},
                 {"fileOffset": 2500, "numBytes": 400, "backendType": 1},
                 {"fileOffset": 100, "numBytes": 100, "backendType": 1, "backendLocation": "imported/o1",
                  "md5": "x"}]},
              {"generationStamp": 4, "blocks": [{"fileOffset": 2950, "numBytes": 150, "backendType": 1,
                 "backendLocation": "imports", "inodeId": "m9"}]}]}])j");
        expected_ = b21 + b22 + b23 + std::string(200, '\0');
        overlay(500, d2);
        overlay(1200, std::string(300, '\0'));
        overlay(2500, d3);
        overlay(100, imported);
        overlay(2950, piece.substr(2950, 150));
    }

    std::shared_ptr<PeekStream> open(Ctx& ctx, const std::string& path, std::map<std::string, std::string> keys = {}) {
        keys.emplace("prefetchsize", "2");
        keys.emplace("default.blocksize", "1024");
        store_ = startStore(dataStoreConfig(keys));
        auto stream = std::make_shared<PeekStream>();
        ctx = std::make_shared<WfsStoreHandleCtx>();
        stream->open(ctx, store_, text(path), false, std::make_shared<WdoOperationOptions>(), text("u"));
        return stream;
    }
    static std::string describe(const Ctx& ctx) { return ctx->getWfsStatus()->toString(); }
    // Where two byte strings first differ, for a failure message.
    static std::string firstDifference(const std::string& got, const std::string& want) {
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        return "first difference at " + std::to_string(at) + " of " + std::to_string(got.size());
    }

    // Every byte through sequential reads of `chunk` bytes, then the end.
    static std::string readAll(WfsFileInputStream& stream, Ctx& ctx, int64_t chunk) {
        std::string got;
        std::string buffer(chunk, '\0');
        for (;;) {
            int64_t n = 0;
            stream.read(ctx, buffer.data(), chunk, n);
            if (!ctx->isOk() || n < 0) {
                return got;
            }
            got.append(buffer.data(), n);
        }
    }

    int rpcs(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // Bytes of one read of [offset, offset + length) through the stream, however it reads.
    static std::string positional(WfsFileInputStream& stream, Ctx& ctx, int64_t offset, int64_t length) {
        std::string buffer(length, '\x5a');
        int64_t n = 0;
        stream.read(ctx, offset, buffer.data(), length, n);
        EXPECT_EQ(n, length);
        return buffer;
    }
    static std::string sequential(WfsFileInputStream& stream, Ctx& ctx, int64_t length) {
        std::string buffer(length, '\x5a');
        int64_t n = 0;
        stream.read(ctx, buffer.data(), length, n);
        EXPECT_EQ(n, length);
        return buffer;
    }
    static std::string fully(WfsFileInputStream& stream, Ctx& ctx, int64_t length) {
        std::string buffer(length, '\x5a');
        stream.readFully(ctx, buffer.data(), length);
        return buffer;
    }
    static std::string vectored(WfsFileInputStream& stream, Ctx& ctx,
                                const std::vector<std::pair<int64_t, int64_t>>& asked) {
        std::vector<std::string> buffers;
        std::vector<std::shared_ptr<WdoPreadRange>> ranges;
        for (const auto& [offset, length] : asked) {
            buffers.emplace_back(length, '\x5a');
        }
        for (size_t i = 0; i < asked.size(); ++i) {
            auto range = std::make_shared<WdoPreadRange>();
            range->offset = asked[i].first;
            range->length = asked[i].second;
            range->buffer = buffers[i].data();
            ranges.push_back(range);
        }
        int64_t n = 0;
        stream.read(ctx, ranges, n);
        std::string all;
        for (const auto& buffer : buffers) {
            all += buffer;
        }
        EXPECT_EQ(n, static_cast<int64_t>(all.size()));
        return all;
    }

    void enableBlockTokens() {
        ASSERT_EQ(objects()
                      .request("POST", "/__control/config",
                               R"({"block_tokens": {"bucket": "deltas", "prefix": "data/.tqrdata/"}})")
                      .status,
                  200);
    }

    std::string expected_;
    std::shared_ptr<WfsStoreSystem> store_;
};

TEST_F(WfsFileInputStreamDeltaTest, SequentialReadsGiveEveryGenerationsBytes) {
    seedDeltaFile();
    for (int64_t chunk : {1, 97, 1000, 4096}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Ctx ctx;
        auto stream = open(ctx, "/d");
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::string got = readAll(*stream, ctx, chunk);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        EXPECT_EQ(got.size(), expected_.size());
        EXPECT_TRUE(got == expected_) << firstDifference(got, expected_);
    }
}

TEST_F(WfsFileInputStreamDeltaTest, PositionalAndVectoredReadsAcrossSliceKinds) {
    seedDeltaFile();
    Ctx ctx;
    auto stream = open(ctx, "/d");
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // Each range starts or ends inside a slice of another kind than its neighbour.
    const std::vector<std::pair<int64_t, int64_t>> asked = {{0, 3200},   {90, 20},    {150, 400}, {1290, 20},
                                                            {1190, 320}, {2400, 200}, {2890, 70}, {2940, 20},
                                                            {3090, 20},  {3150, 100}, {1, 1},     {1499, 2}};
    for (const auto& [offset, length] : asked) {
        SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
        ctx = std::make_shared<WfsStoreHandleCtx>();
        std::string buffer(length, '\x5a');
        int64_t n = 0;
        stream->read(ctx, offset, buffer.data(), length, n);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        const int64_t want = std::min<int64_t>(length, 3200 - offset);
        ASSERT_EQ(n, want);
        EXPECT_TRUE(buffer.substr(0, n) == expected_.substr(offset, n));
    }

    // The same ranges in one vectored read, each ending at the end of the file at the latest
    // (a vectored range past the end fails the whole read).
    std::vector<std::string> buffers(asked.size());
    std::vector<std::shared_ptr<WdoPreadRange>> ranges;
    int64_t total = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        const int64_t want = std::min<int64_t>(asked[i].second, 3200 - asked[i].first);
        buffers[i].assign(want, '\x5a');
        auto range = std::make_shared<WdoPreadRange>();
        range->offset = asked[i].first;
        range->length = want;
        range->buffer = buffers[i].data();
        ranges.push_back(range);
        total += want;
    }
    ctx = std::make_shared<WfsStoreHandleCtx>();
    int64_t n = 0;
    stream->read(ctx, ranges, n);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_EQ(n, total);
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(buffers[i] == expected_.substr(asked[i].first, buffers[i].size())) << "range " << i;
    }
}

TEST_F(WfsFileInputStreamDeltaTest, ConcurrentReadersOfADeltaFileAgree) {
    seedDeltaFile();
    Ctx ctx;
    auto stream = open(ctx, "/d");
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto own = std::make_shared<WfsStoreHandleCtx>();
                const int64_t position = (t * 701 + i * 131) % 3100;
                std::string buffer(100, '\0');
                int64_t n = 0;
                stream->read(own, position, buffer.data(), 100, n);
                if (!own->isOk() || n != 100 || buffer != expected_.substr(position, 100)) {
                    ++bad;
                }
            }
        });
    }
    // A sequential reader beside them.
    auto own = std::make_shared<WfsStoreHandleCtx>();
    std::string got = readAll(*stream, own, 333);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(own->isOk()) << describe(own);
    EXPECT_TRUE(got == expected_);
    EXPECT_EQ(bad.load(), 0);
}

// Calls refused beside readers that reload the block map (with the default sync interval of 0
// a delta file's map is loaded afresh before every read): four threads share a stream, each
// reading positionally and making the refused call in turn. Every call is refused with its own
// code and message, which names the file's length where it gives one, and every read gets its
// bytes.
TEST_F(WfsFileInputStreamDeltaTest, RefusedCallsBesideReloadingReadersOfOneStream) {
    seedDeltaFile();
    struct Refusal {
        const char* name;
        std::function<void(WfsFileInputStream&, Ctx&)> call;
        WfsCode code;
        std::string message;  // a part of the message
    };
    const std::vector<Refusal> refusals = {
        {"positional read of a negative size",
         [](auto& s, auto& c) {
             char byte = 0;
             int64_t n = 0;
             s.read(c, 10, &byte, -1, n);
         },
         WfsCode::InvalidArgument, "Read size -1 should not less than zero"},
        {"sequential read of a negative size",
         [](auto& s, auto& c) {
             char byte = 0;
             int64_t n = 0;
             s.read(c, &byte, -1, n);
         },
         WfsCode::InvalidArgument, "Read size -1 should not less than zero"},
        {"readFully past the end",
         [](auto& s, auto& c) {
             std::string buffer(4000, '\0');
             s.readFully(c, buffer.data(), 4000);
         },
         WfsCode::EndOfFile, "fileLen 3200"},
        {"seek past the end", [](auto& s, auto& c) { s.seek(c, 5000); }, WfsCode::EndOfFile, "size 3200"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Ctx ctx;
        auto stream = open(ctx, "/d");
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::mutex mutex;
        std::vector<std::string> faults;
        const auto fault = [&](const std::string& what) {
            std::lock_guard guard(mutex);
            faults.push_back(what);
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    auto own = std::make_shared<WfsStoreHandleCtx>();
                    const int64_t position = (t * 701 + i * 131) % 3100;
                    std::string buffer(100, '\0');
                    int64_t n = 0;
                    stream->read(own, position, buffer.data(), 100, n);
                    if (!own->isOk() || n != 100 || buffer != expected_.substr(position, 100)) {
                        fault("read at " + std::to_string(position) + " gave " + std::to_string(n) + " bytes " +
                              (own->isOk() ? "" : describe(own)));
                    }
                    own = std::make_shared<WfsStoreHandleCtx>();
                    refusal.call(*stream, own);
                    if (own->isOk()) {
                        fault("not refused");
                    } else if (own->getWfsStatus()->getCode() != refusal.code ||
                               own->getWfsStatus()->getMessage().find(refusal.message) == std::string::npos) {
                        fault("refused with " + describe(own));
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
        stream->close(ctx);
    }
}

// A stream opened without its block map loads it at the first length asked for, while
// positional readers beside it load the windows they read: each length is the file's, and
// every read gets its bytes. The lengths are asked for while the readers' loads are under way.
TEST_F(WfsFileInputStreamDeltaTest, ALazyStreamsFirstLengthBesideReaders) {
    seedDeltaFile();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Ctx ctx;
        auto stream = open(ctx, "/d",
                           {{"test.nnbench.enable", "true"},
                            {"test.nnbench.operation", "open"},
                            {"test.nnbench.readFileAfterOpen", "false"}});
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        std::atomic<int> bad{0};
        std::latch start(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                auto own = std::make_shared<WfsStoreHandleCtx>();
                const int64_t position = t * 977;
                std::string buffer(100, '\0');
                start.arrive_and_wait();
                if (t % 2 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (stream->getFileLength(own) != 3200 || !own->isOk()) {
                        ++bad;
                    }
                    return;
                }
                int64_t n = 0;
                stream->read(own, position, buffer.data(), 100, n);
                if (!own->isOk() || n != 100 || buffer != expected_.substr(position, 100)) {
                    ++bad;
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(bad.load(), 0);
        stream->close(ctx);
    }
}

TEST_F(WfsFileInputStreamDeltaTest, BlockReadsCarryTheirTokenOnTheirOwnOptions) {
    const std::string b21 = bytesOf(1000, 21), b22 = bytesOf(1000, 22);
    seedObjects({{"data/.tqrdata/21", b21},
                 {"data/.tqrdata/22/0", b22.substr(0, 600)},
                 {"data/.tqrdata/22/1", b22.substr(600)}});
    seedInode(R"([{"path": "/t", "length": 2000,
        "blocks": [{"blockId": 21, "numBytes": 1000}, {"blockId": 22, "numBytes": 1000}]}])");
    enableBlockTokens();

    Ctx ctx;
    auto stream = open(ctx, "/t");
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    std::string got = readAll(*stream, ctx, 700);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_TRUE(got == b21 + b22) << "a normal and a composed block, each with its own token";
    std::string some(300, '\0');
    int64_t n = 0;
    stream->read(ctx, 850, some.data(), 300, n);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_EQ(n, 300);
    EXPECT_TRUE(some == (b21 + b22).substr(850, 300));
    EXPECT_EQ(stream->requestOptions()->getString(WfsConstant::BLOCK_TOKEN_HEADER, "<none>"), "<none>")
        << "the stream's shared options never take a block token";

    // The same ranged read without the token, and with another block's, is refused.
    auto service = store_->getWfsStoreContext()->getBackendService();
    auto block = std::make_shared<WfsExtendedBlock>();
    block->setBlockId(21);
    block->setNumBytes(1000);
    block->setGenerationStamp(1001);
    block->setBackendLocation(text(".tqrdata"));
    for (const char* token : {"", "cHctMjI="}) {
        SCOPED_TRACE(std::string("token '") + token + "'");
        auto options = stream->requestOptions()->getOperationOptions();
        if (*token) {
            options->setString(WfsConstant::BLOCK_TOKEN_HEADER, token);
        }
        WfsCloudBlock plain(service, block, options, false);
        ASSERT_TRUE(plain.init()->ok());
        std::string buffer(10, '\0');
        auto status = plain.read(buffer.data(), 0, 10);
        EXPECT_FALSE(status->ok());
    }
}

TEST_F(WfsFileInputStreamDeltaTest, AFailingSetUpIsRetriedWithoutHoldingTheStream) {
    const std::string b21 = bytesOf(1000, 21), b22 = bytesOf(1000, 22);
    seedObjects({{"data/.tqrdata/21", b21}, {"data/.tqrdata/22", b22}});
    seedInode(R"([{"path": "/r", "length": 2000,
        "blocks": [{"blockId": 21, "numBytes": 1000}, {"blockId": 22, "numBytes": 1000}]}])");
    Ctx ctx;
    auto stream = open(ctx, "/r", {{"input.read.max.retry", "2"}});
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    // Warm block 21's reader, then make the set-up of block 22 fail: every request about it.
    std::string head(10, '\0');
    int64_t n = 0;
    stream->read(ctx, 0, head.data(), 10, n);
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    ASSERT_EQ(objects()
                  .request("POST", "/__control/error",
                           R"({"code": "AccessDenied", "count": -1, "path_regex": "tqrdata(/|%2F)22"})")
                  .status,
              200);

    const auto started = std::chrono::steady_clock::now();
    auto failing = std::async(std::launch::async, [&] {
        auto own = std::make_shared<WfsStoreHandleCtx>();
        std::string buffer(100, '\0');
        int64_t got = 0;
        stream->read(own, 1500, buffer.data(), 100, got);
        return own;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // While the failing read pauses, the stream answers: a read of the other block and the
    // file length come back well before a pause has passed.
    const auto during = std::chrono::steady_clock::now();
    auto own = std::make_shared<WfsStoreHandleCtx>();
    std::string buffer(100, '\0');
    stream->read(own, 200, buffer.data(), 100, n);
    EXPECT_TRUE(own->isOk()) << describe(own);
    EXPECT_TRUE(buffer == b21.substr(200, 100));
    EXPECT_EQ(stream->getFileLength(own), 2000);
    EXPECT_LT(std::chrono::steady_clock::now() - during, std::chrono::milliseconds(600));
    EXPECT_EQ(failing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the failing read is still pausing";

    auto failed = failing.get();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(failed->isOk());
    EXPECT_GE(took, std::chrono::milliseconds(2000)) << "two pauses of one second";
    EXPECT_LT(took, std::chrono::milliseconds(6000));

    // Once the object store answers again, a new read sets the block up.
    ASSERT_TRUE(objects().reset());
    ASSERT_EQ(objects().request("POST", "/__control/buckets", R"(["deltas"])").status, 200);
    seedObjects({{"data/.tqrdata/21", b21}, {"data/.tqrdata/22", b22}});
    ctx = std::make_shared<WfsStoreHandleCtx>();
    stream->read(ctx, 1500, buffer.data(), 100, n);
    EXPECT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_TRUE(buffer == b22.substr(500, 100));
}

TEST_F(WfsFileInputStreamDeltaTest, CloseDoesNotWaitForAPausingRead) {
    seedObjects({{"data/.tqrdata/21", bytesOf(1000, 21)}});
    seedInode(R"([{"path": "/c", "length": 1000, "blocks": [{"blockId": 21, "numBytes": 1000}]}])");
    ASSERT_EQ(objects()
                  .request("POST", "/__control/error",
                           R"({"code": "AccessDenied", "count": -1, "path_regex": "tqrdata(/|%2F)21"})")
                  .status,
              200);
    Ctx ctx;
    auto stream = open(ctx, "/c", {{"input.read.max.retry", "1"}});
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    auto failing = std::async(std::launch::async, [&] {
        auto own = std::make_shared<WfsStoreHandleCtx>();
        std::string buffer(10, '\0');
        int64_t got = 0;
        stream->read(own, buffer.data(), 10, got);
        return own;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    stream->close(ctx);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_FALSE(failing.get()->isOk());
}

// /v<id> (file id <id>, 2000 bytes, one window): blocks 31 and 32, generation 2 over [200, 400).
// A writer then adds generation 3 over [300, 500) at the namespace, between two reads of a
// stream opened before. With a sync interval of 0 the second read reloads the block map first
// and sees generation 3; with a negative or a long interval it keeps its map and readers.
TEST_F(WfsFileInputStreamDeltaTest, ADeltaFilesBlockMapIsReloadedOnceItsSyncIntervalPassed) {
    const std::string b31 = bytesOf(1000, 31), b32 = bytesOf(1000, 32);
    const std::string g2 = bytesOf(200, 2), g3 = bytesOf(200, 3);
    seedObjects({{"data/.tqrdata/31", b31}, {"data/.tqrdata/32", b32}});
    const std::string before = [&] {
        std::string bytes = b31 + b32;
        bytes.replace(200, 200, g2);
        return bytes;
    }();
    const std::string after = [&] {
        std::string bytes = before;
        bytes.replace(300, 200, g3);
        return bytes;
    }();

    using Op = std::function<std::string(WfsFileInputStream&, Ctx&)>;
    struct Kind {
        const char* name;
        Op first;  // reads [0, 350)
        Op second;
        int64_t secondAt, secondLength;
        int reloads;  // block-location requests of the second read when the interval has passed
    };
    const std::vector<Kind> kinds = {
        {"sequential read", [](auto& s, auto& c) { return sequential(s, c, 350); },
         [](auto& s, auto& c) { return sequential(s, c, 350); }, 350, 350, 1},
        {"readFully", [](auto& s, auto& c) { return fully(s, c, 350); },
         [](auto& s, auto& c) { return fully(s, c, 350); }, 350, 350, 1},
        {"positional", [](auto& s, auto& c) { return positional(s, c, 0, 350); },
         [](auto& s, auto& c) { return positional(s, c, 350, 350); }, 350, 350, 1},
        {"vectored",
         [](auto& s, auto& c) {
             return vectored(s, c, {{0, 350}});
         },
         [](auto& s, auto& c) {
             return vectored(s, c, {{350, 150}, {500, 200}});
         },
         350, 350, 1},
        // A seek to where the stream stands reloads nothing; a seek elsewhere and the read do.
        {"seek", [](auto& s, auto& c) { return fully(s, c, 350); },
         [](auto& s, auto& c) {
             s.seek(c, 350);
             EXPECT_TRUE(c->isOk());
             s.seek(c, 300);
             EXPECT_TRUE(c->isOk());
             return fully(s, c, 400);
         },
         300, 400, 2},
    };
    struct Interval {
        const char* value;
        bool passed;
    };
    int64_t fileId = 16500;
    for (const auto& interval : {Interval{"0", true}, Interval{"-1", false}, Interval{"2147483647", false}}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + ", interval " + interval.value);
            const std::string id = std::to_string(++fileId);
            seedObjects({{"data/.tqrdata/" + id + ".delta/2/0", g2}, {"data/.tqrdata/" + id + ".delta/3/0", g3}});
            const std::string fileHead = R"j([{"path": "/v)j" + id + R"j(", "fileId": )j" + id +
                                         R"j(, "length": 2000,
                "blocks": [{"blockId": 31, "numBytes": 1000}, {"blockId": 32, "numBytes": 1000}],
                "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 200, "numBytes": 200,
                    "backendType": 1}]})j";
            seedInode(fileHead + "]}]");
            Ctx ctx;
            auto stream = open(ctx, "/v" + id, {{"randomwrite.sync.interval.millisecond", interval.value}});
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            std::string got = kind.first(*stream, ctx);
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            EXPECT_TRUE(got == before.substr(0, 350));

            seedInode(fileHead + R"j(, {"generationStamp": 3, "blocks": [{"fileOffset": 300, "numBytes": 200,
                "backendType": 1}]}]}])j");
            const int requests = rpcs("getBlockLocations");
            got = kind.second(*stream, ctx);
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            const auto& want = interval.passed ? after : before;
            EXPECT_TRUE(got == want.substr(kind.secondAt, kind.secondLength))
                << firstDifference(got, want.substr(kind.secondAt, kind.secondLength));
            EXPECT_EQ(rpcs("getBlockLocations") - requests, interval.passed ? kind.reloads : 0);
        }
    }
}

// /k<id> (file id <id>, 2000 bytes, one window): blocks A and B of 1000 bytes, generation 2
// over [200, 400). With the sync interval of 0 every read reloads the block map from its own
// position, so the maps cut block A at different places (the map loaded at 500 does not
// reach back to generation 2). Four reads set up the readers of block A, generation 2 and
// block B; then the namespace changes the file (or not) and the same four reads run again:
// each still reloads the map, a reader whose bytes come from the same place is kept (its
// status request, HEAD, is not sent again) and a reader of data that changed is replaced,
// reading the new bytes.
TEST_F(WfsFileInputStreamDeltaTest, AReloadKeepsTheReadersOfSlicesThatDidNotChange) {
    struct Change {
        const char* name;
        // What the second inode holds beyond the first one's blocks and generation 2, with
        // its objects, and which objects are set up again (status requests of the reads).
        std::string blockB;  // block B's JSON fields after its id
        std::string deltas;  // generations after generation 2
        std::string g2Location;
        std::vector<std::string> setUpAgain;
    };
    const std::vector<Change> changes = {
        {"nothing", R"("numBytes": 1000)", "", "", {}},
        // Block B is cut by the new generation: its reader goes, with the new one's.
        {"a generation over block B",
         R"("numBytes": 1000)",
         R"(, {"generationStamp": 3, "blocks": [{"fileOffset": 1200, "numBytes": 100, "backendType": 1}]})",
         "",
         {"B", "delta/3/0"}},
        {"zeros over block A",
         R"("numBytes": 1000)",
         R"(, {"generationStamp": 3, "blocks": [{"fileOffset": 500, "numBytes": 100, )"
         R"("backendType": 1, "dataType": 1}]})",
         "",
         {"A"}},
        // The same id at a new generation: a rewritten block.
        {"block B rewritten", R"("numBytes": 1000, "generationStamp": 1002)", "", "", {"B"}},
        {"generation 2 moved to another object", R"("numBytes": 1000)", "", "moved", {"moved"}},
    };
    const std::pair<int64_t, int64_t> reads[] = {{500, 100}, {100, 200}, {1100, 200}, {250, 100}};
    int64_t fileId = 16700;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string id = std::to_string(++fileId);
        const std::string a = id + "1", b = id + "2";
        const std::string bytesA = bytesOf(1000, 41), bytesB = bytesOf(1000, 42), g2 = bytesOf(200, 2);
        const std::string newB = bytesOf(1000, 43), g3 = bytesOf(100, 3), moved = bytesOf(200, 4);
        const std::map<std::string, std::string> keys = {{"A", "data/.tqrdata/" + a},
                                                         {"B", "data/.tqrdata/" + b},
                                                         {"delta/2/0", "data/.tqrdata/" + id + ".delta/2/0"},
                                                         {"delta/3/0", "data/.tqrdata/" + id + ".delta/3/0"},
                                                         {"moved", "data/moved/" + id + ".delta/2/0"}};
        seedObjects({{keys.at("A"), bytesA},
                     {keys.at("B"), bytesB},
                     {keys.at("delta/2/0"), g2},
                     {keys.at("delta/3/0"), g3},
                     {keys.at("moved"), moved}});
        auto inode = [&](const std::string& blockB, const std::string& deltas, const std::string& g2Location) {
            return R"j([{"path": "/k)j" + id + R"j(", "fileId": )j" + id + R"j(, "length": 2000,
                "blocks": [{"blockId": )j" +
                   a + R"j(, "numBytes": 1000}, {"blockId": )j" + b + ", " + blockB +
                   R"j(}],
                "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 200, "numBytes": 200,
                    "backendType": 1)j" +
                   (g2Location.empty() ? "" : R"(, "backendLocation": ")" + g2Location + R"(")") + "}]}" + deltas +
                   "]}]";
        };
        seedInode(inode(R"("numBytes": 1000)", "", ""));
        std::string before = bytesA + bytesB;
        before.replace(200, 200, g2);
        Ctx ctx;
        auto stream = open(ctx, "/k" + id);
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        for (const auto& [offset, length] : reads) {
            EXPECT_TRUE(positional(*stream, ctx, offset, length) == before.substr(offset, length));
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
        }

        seedInode(inode(change.blockB, change.deltas, change.g2Location));
        if (change.blockB.find("1002") != std::string::npos) {
            seedObjects({{keys.at("B"), newB}});
        }
        std::string after = bytesA + (change.blockB.find("1002") != std::string::npos ? newB : bytesB);
        after.replace(200, 200, change.g2Location.empty() ? g2 : moved);
        if (!change.deltas.empty()) {
            after.replace(change.deltas.find("1200") != std::string::npos ? 1200 : 500, 100,
                          change.deltas.find("1200") != std::string::npos ? g3 : std::string(100, '\0'));
        }
        const int reloads = rpcs("getBlockLocations");
        const auto mark = objects().journal().mark();
        for (const auto& [offset, length] : reads) {
            SCOPED_TRACE("read at " + std::to_string(offset));
            const std::string got = positional(*stream, ctx, offset, length);
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            EXPECT_TRUE(got == after.substr(offset, length)) << firstDifference(got, after.substr(offset, length));
        }
        EXPECT_EQ(rpcs("getBlockLocations") - reloads, 4) << "every read reloads the block map";
        const auto statusRequests = objects().journal().after(mark).withMethod("HEAD");
        for (const auto& [name, key] : keys) {
            const bool again =
                std::find(change.setUpAgain.begin(), change.setUpAgain.end(), name) != change.setUpAgain.end();
            const auto sent = statusRequests.where([&](const auto& entry) {
                const std::string path = wirax::testing::percentDecoded(entry.target());
                return path.size() >= key.size() && path.compare(path.size() - key.size(), key.size(), key) == 0;
            });
            EXPECT_EQ(sent.size(), again ? 1u : 0u) << name << " set up again?\n" << statusRequests.describe();
        }
    }
}

// /m<id> (file id <id>, 3000 bytes, windows of 1024 bytes): blocks 41 to 43, generation 2 over
// [100, 200) in the first window, and generation 3 over [2500, 2600) in another. Once a read
// meets data imported from elsewhere (migrated pieces, or an imported object), the interval of
// 0 no longer reloads the map; plain delta data does not stop the reloads, and a file without
// generations loads only the windows its reads miss.
TEST_F(WfsFileInputStreamDeltaTest, ImportedDataEndsTheReloadsOfTheBlockMap) {
    const std::string b41 = bytesOf(1000, 41), b42 = bytesOf(1000, 42), b43 = bytesOf(1000, 43);
    const std::string g2 = bytesOf(100, 2), g3 = bytesOf(100, 3), piece = bytesOf(3000, 9);
    struct Layout {
        const char* name;
        std::string deltas;  // the generations of the inode, empty for none
        std::string tail;    // the bytes of [2500, 2600)
        int reloads[3];      // block-location requests of the three reads
    };
    const std::string gen2 =
        R"j({"generationStamp": 2, "blocks": [{"fileOffset": 100, "numBytes": 100, "backendType": 1}]})j";
    const std::vector<Layout> layouts = {
        {"plain delta data",
         gen2 + R"j(, {"generationStamp": 3, "blocks": [{"fileOffset": 2500, "numBytes": 100, "backendType": 1}]})j",
         g3,
         {1, 1, 1}},
        {"migrated pieces",
         gen2 + R"j(, {"generationStamp": 3, "blocks": [{"fileOffset": 2500, "numBytes": 100, "backendType": 1,
            "backendLocation": "imports", "inodeId": "m7"}]})j",
         piece.substr(2500, 100),
         {1, 1, 0}},
        {"an imported object",
         gen2 + R"j(, {"generationStamp": 3, "blocks": [{"fileOffset": 2500, "numBytes": 100, "backendType": 1,
            "backendLocation": "imported/o2", "md5": "x"}]})j",
         g3,
         {1, 1, 0}},
        // The second read misses the first window; nothing else asks.
        {"no generations", "", b43.substr(500, 100), {0, 1, 0}},
    };
    seedObjects({{"data/.tqrdata/41", b41},
                 {"data/.tqrdata/42", b42},
                 {"data/.tqrdata/43", b43},
                 {"data/imported/o2", g3},
                 {"imports/m7-0", piece}});
    int64_t fileId = 16600;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string id = std::to_string(++fileId);
        seedObjects({{"data/.tqrdata/" + id + ".delta/2/0", g2}, {"data/.tqrdata/" + id + ".delta/3/0", g3}});
        seedInode(R"j([{"path": "/m)j" + id + R"j(", "fileId": )j" + id + R"j(, "length": 3000,
            "blocks": [{"blockId": 41, "numBytes": 1000}, {"blockId": 42, "numBytes": 1000},
                       {"blockId": 43, "numBytes": 1000}],
            "deltas": [)j" +
                  layout.deltas + "]}]");
        std::string expected = b41 + b42 + b43;
        if (!layout.deltas.empty()) {
            expected.replace(100, 100, g2);
        }
        expected.replace(2500, 100, layout.tail);
        Ctx ctx;
        auto stream = open(ctx, "/m" + id, {{"prefetchsize", "1"}});
        ASSERT_TRUE(ctx->isOk()) << describe(ctx);

        const std::pair<int64_t, int64_t> reads[] = {{0, 300}, {2550, 20}, {2560, 20}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("read " + std::to_string(i));
            const auto [offset, length] = reads[i];
            const int requests = rpcs("getBlockLocations");
            std::string got = positional(*stream, ctx, offset, length);
            ASSERT_TRUE(ctx->isOk()) << describe(ctx);
            EXPECT_TRUE(got == expected.substr(offset, length))
                << firstDifference(got, expected.substr(offset, length));
            EXPECT_EQ(rpcs("getBlockLocations") - requests, layout.reloads[i]);
        }
    }
}

// A reload that fails fails the read, and leaves the stream with the map it had: its length
// is still known, and a read after the namespace answers again works.
TEST_F(WfsFileInputStreamDeltaTest, AFailedReloadKeepsTheBlockMap) {
    const std::string b31 = bytesOf(1000, 31), g2 = bytesOf(200, 2);
    seedObjects({{"data/.tqrdata/31", b31}, {"data/.tqrdata/16500.delta/2/0", g2}});
    const std::string file = R"j([{"path": "/v", "fileId": 16500, "length": 1000,
        "blocks": [{"blockId": 31, "numBytes": 1000}],
        "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 200, "numBytes": 200, "backendType": 1}]}]}])j";
    seedInode(file);
    std::string expected = b31;
    expected.replace(200, 200, g2);
    Ctx ctx;
    auto stream = open(ctx, "/v");
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);
    EXPECT_TRUE(positional(*stream, ctx, 100, 200) == expected.substr(100, 200));
    ASSERT_TRUE(ctx->isOk()) << describe(ctx);

    seedInode(R"([{"path": "/v", "isDir": true}])");
    std::string buffer(100, '\x5a');
    int64_t n = 0;
    stream->read(ctx, 250, buffer.data(), 100, n);
    EXPECT_FALSE(ctx->isOk());
    EXPECT_EQ(n, -1);
    auto own = std::make_shared<WfsStoreHandleCtx>();
    EXPECT_EQ(stream->getFileLength(own), 1000);
    EXPECT_TRUE(own->isOk()) << describe(own);

    seedInode(file);
    ctx = std::make_shared<WfsStoreHandleCtx>();
    EXPECT_TRUE(positional(*stream, ctx, 250, 100) == expected.substr(250, 100));
    EXPECT_TRUE(ctx->isOk()) << describe(ctx);
}

}  // namespace wfs_file_input_stream_delta_test
