// The backend object stream end to end against the object-store emulator in both dialects:
// every read is one GetObject, delivers exactly the bytes asked for or fails, and the lazy
// forms send nothing before they run.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyFileInputStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"

namespace {

using wfs_backend_testing::pattern;
using wfs_backend_testing::text;

class WfsKvyFileInputStreamTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    void SetUp() override {
        WfsKvyBackendFixture::SetUp();
        put("data/blk/7", content);
        put("data/blk/empty", "");
        clearJournal();
    }
    // A set-up stream on url over the store of scheme's dialect.
    std::shared_ptr<WfsKvyFileInputStream> open(const std::string& url, const std::string& scheme = "kvy") {
        auto c = config();
        c->storeUri = text(scheme + "://test-bucket");
        auto stream = std::make_shared<WfsKvyFileInputStream>(text(url), c, nullptr);
        auto status = stream->init();
        EXPECT_TRUE(status->ok()) << status->toString();
        return stream;
    }
    static std::string read(WfsKvyFileInputStream& stream, int64_t length, std::shared_ptr<WfsStatus>& status) {
        std::string buffer(static_cast<size_t>(length), '#');
        status = stream.readFully(buffer.data(), length);
        return buffer;
    }
    static int code(const std::shared_ptr<WfsStatus>& status) { return static_cast<int>(status->getCode()); }

    const std::string content = pattern(150);
};

TEST_F(WfsKvyFileInputStreamTest, PositionMovesOnlyOnAFullRead) {
    for (const std::string scheme : {"kvy", "s3"}) {
        clearJournal();
        auto stream = open("kvy://test-bucket/data/blk/7", scheme);
        std::shared_ptr<WfsStatus> status;
        EXPECT_EQ(read(*stream, 100, status), content.substr(0, 100)) << scheme;
        EXPECT_TRUE(status->ok()) << scheme << status->toString();

        // Past the end the store sends the 50 bytes left: a failure, and the position stays.
        read(*stream, 100, status);
        EXPECT_EQ(code(status), 30005) << scheme;
        EXPECT_NE(status->getMessage().find("expected size:100, got size:50"), std::string::npos)
            << scheme << status->getMessage();
        EXPECT_EQ(read(*stream, 50, status), content.substr(100)) << scheme;
        EXPECT_TRUE(status->ok()) << scheme << status->toString();

        // Offset reads neither use nor move the position.
        auto fresh = open("kvy://test-bucket/data/blk/7", scheme);
        std::string five(5, '#');
        ASSERT_TRUE(fresh->readFully(10, five.data(), 5)->ok());
        EXPECT_EQ(five, content.substr(10, 5)) << scheme;
        EXPECT_EQ(read(*fresh, 5, status), content.substr(0, 5)) << scheme;

        // Any position is taken; a read from beyond the end then fails.
        ASSERT_TRUE(fresh->seek(140)->ok());
        EXPECT_EQ(read(*fresh, 10, status), content.substr(140)) << scheme;
        ASSERT_TRUE(fresh->seek(1000)->ok());
        read(*fresh, 10, status);
        EXPECT_EQ(code(status), 30005) << scheme << status->toString();
        EXPECT_EQ(gets(), 7) << scheme << ": one GetObject per read";
    }
}

TEST_F(WfsKvyFileInputStreamTest, ARangedReadIsOneGetOfThatRange) {
    auto stream = open("kvy://test-bucket/data/blk/7");
    std::string buffer(30, '#');
    ASSERT_TRUE(stream->readFully(20, buffer.data(), 30)->ok());
    auto sent = seen();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].header("range"), "bytes=20-49") << sent.describe();
}

TEST_F(WfsKvyFileInputStreamTest, AnswersOfTheWrongLengthAreFailuresNotData) {
    struct Case {
        std::string name;
        std::string fault;    // the store's answer to the read
        std::string message;  // part of the status message
    };
    for (const auto& c : std::vector<Case>{
             {"short body with a matching length",
              R"({"method": "GET", "status": 206, "body": "abc", "reply_headers": {"Content-Range": "bytes 0-2/150"}})",
              "expected size:10, got size:3"},
             {"empty body", R"({"method": "GET", "status": 200, "body": ""})", "expected size:10, got size:0"},
             {"longer body", R"({"method": "GET", "status": 200, "body": "0123456789abcdefghij"})",
              "answer that cannot be read, with a body too large for the request"},
         }) {
        auto stream = open("kvy://test-bucket/data/blk/7");
        ASSERT_TRUE(emulator().addFault(c.fault)) << c.name;
        std::string buffer(10, '#');
        buffer.append("guard");
        auto status = stream->readFully(buffer.data(), 10);
        EXPECT_EQ(code(status), 30005) << c.name;
        EXPECT_NE(status->getMessage().find(c.message), std::string::npos) << c.name << ": " << status->getMessage();
        EXPECT_EQ(buffer.substr(10), "guard") << c.name;
        if (c.name == "longer body") {
            // Refused on its announced length, before any of it reached the buffer.
            EXPECT_EQ(buffer.substr(0, 10), std::string(10, '#')) << c.name;
        }
        // The failed read left the position: the next read starts at 0.
        std::shared_ptr<WfsStatus> next;
        EXPECT_EQ(read(*stream, 4, next), content.substr(0, 4)) << c.name;
        EXPECT_TRUE(next->ok()) << c.name;
    }
}

TEST_F(WfsKvyFileInputStreamTest, WholeObjectReads) {
    struct Case {
        std::string url;
        int code;
        std::string body;
    };
    for (const auto& c : std::vector<Case>{{"kvy://test-bucket/data/blk/7", 0, content},
                                           {"kvy://test-bucket/data/blk/empty", 0, ""},
                                           // The endpoint part of the host is not the bucket.
                                           {"kvy://test-bucket.other-endpoint/data/blk/7", 0, content},
                                           {"kvy://test-bucket/data/blk/missing", 30005, "<kept>"}}) {
        clearJournal();
        auto stream = open(c.url);
        auto out = text("<kept>");
        auto status = stream->readFully(out);
        EXPECT_EQ(code(status), c.code) << c.url << " " << status->toString();
        ASSERT_TRUE(out) << c.url;
        EXPECT_EQ(*out, c.body) << c.url;
        EXPECT_EQ(gets(), 1) << c.url;
    }
    // A path of two slashes keeps the second in the key.
    put("/x", "slash");
    auto stream = open("kvy://test-bucket//x");
    std::shared_ptr<std::string> out;
    ASSERT_TRUE(stream->readFully(out)->ok());
    EXPECT_EQ(*out, "slash");
}

TEST_F(WfsKvyFileInputStreamTest, LazyReadsSendNothingBeforeTheyRun) {
    auto stream = open("kvy://test-bucket/data/blk/7");
    std::string buffer(8, '#');
    std::shared_ptr<std::string> whole;
    auto atPosition = stream->asyncReadFully(buffer.data(), 4);
    auto atOffset = stream->asyncReadFully(100, buffer.data() + 4, 4);
    auto everything = stream->asyncReadFully(whole);
    // The tasks hold what they need: the stream may go before they run.
    stream.reset();
    EXPECT_EQ(gets(), 0);
    EXPECT_TRUE(fluxcoro::coro::syncAwait(std::move(atPosition))->ok());
    EXPECT_EQ(gets(), 1);
    EXPECT_TRUE(fluxcoro::coro::syncAwait(std::move(atOffset))->ok());
    EXPECT_TRUE(fluxcoro::coro::syncAwait(std::move(everything))->ok());
    EXPECT_EQ(gets(), 3);
    EXPECT_EQ(buffer, content.substr(0, 4) + content.substr(100, 4));
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, content);
}

TEST_F(WfsKvyFileInputStreamTest, SeekWaitsForAWholeObjectRead) {
    auto stream = open("kvy://test-bucket/data/blk/7");
    ASSERT_TRUE(emulator().addFault(wirax::testing::ControlBody().set("method", "GET").set("delay", 1.0)));
    std::shared_ptr<std::string> whole;
    auto reading = std::async(std::launch::async, [&] { return stream->readFully(whole); });
    // Wait until the read has reached the store, so it holds the mutex.
    for (int i = 0; i < 200 && gets() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(gets(), 1);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(stream->seek(30)->ok());
    // The store answers a second after the read arrived: a seek that did not wait for the
    // read's mutex returns at once.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(600))
        << "seek returned while the whole-object read held the mutex";
    EXPECT_TRUE(reading.get()->ok());
    std::shared_ptr<WfsStatus> status;
    EXPECT_EQ(read(*stream, 5, status), content.substr(30, 5));
}

TEST_F(WfsKvyFileInputStreamTest, RefusalsWithoutARequest) {
    // No endpoint: the store cannot be built.
    auto unreachable = config(false);
    unreachable->storeUri = text("kvy://test-bucket");
    WfsKvyFileInputStream stream(text("kvy://test-bucket/data/blk/7"), unreachable, nullptr);
    auto status = stream.init();
    EXPECT_EQ(code(status), 30002);
    EXPECT_EQ(status->getMessage(), "failed to init kvy store service, please check your configuration.");
    std::shared_ptr<WfsStatus> readStatus;
    read(stream, 4, readStatus);
    EXPECT_FALSE(readStatus->ok());

    // A negative range never reaches the call as a buffer capacity.
    auto good = open("kvy://test-bucket/data/blk/7");
    std::string buffer(4, '#');
    EXPECT_EQ(code(good->readFully(buffer.data(), -4)), 30004);
    EXPECT_EQ(code(good->readFully(-1, buffer.data(), 4)), 30004);
    // An empty read asks for nothing, and a negative position is not taken.
    EXPECT_TRUE(good->readFully(60, buffer.data(), 0)->ok());
    EXPECT_EQ(code(good->seek(-1)), 30004);
    EXPECT_EQ(requests(), 0);
    std::shared_ptr<WfsStatus> fromStart;
    EXPECT_EQ(read(*good, 4, fromStart), content.substr(0, 4));
    // A range whose end would overflow never passes as data: the part below the largest
    // offset is asked for and the store has none of it.
    const int64_t max = std::numeric_limits<int64_t>::max();
    EXPECT_FALSE(good->readFully(max - 1, buffer.data(), 4)->ok());
}

}  // namespace
