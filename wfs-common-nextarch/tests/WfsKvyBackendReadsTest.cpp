// Restores and reads of the object-store adapter end to end against the object-store
// emulator in both dialects, counting the requests that reach it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"

namespace {

using wfs_backend_testing::pattern;
using wfs_backend_testing::text;

// A request path with its escaped slashes as the store reads them.
std::string decoded(std::string path) {
    for (size_t at = path.find("%2F"); at != std::string::npos; at = path.find("%2F", at)) path.replace(at, 3, 1, '/');
    return path;
}

class WfsKvyBackendReadsTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    // The days of the restore the emulator keeps for a key, if any.
    static std::optional<int> restoreDays(const std::string& key) {
        auto s = state();
        const auto& restores = (*s)["reads"]["restores"];
        const std::string name = "test-bucket/" + key;
        if (!restores.HasMember(name.c_str())) return std::nullopt;
        return restores[name.c_str()]["days"].GetInt();
    }
    std::shared_ptr<WfsBeReadRequest> readRequest(const std::string& url, uint64_t offset, uint64_t length,
                                                  std::shared_ptr<std::string>* buffer) {
        auto request = std::make_shared<WfsBeReadRequest>();
        request->path = text(url);
        request->offset = offset;
        request->length = length;
        request->buffer = buffer;
        return request;
    }
    std::shared_ptr<WfsStatus> restore(WfsKvyBackend& store, const std::string& url, int32_t days) {
        auto request = std::make_shared<WfsBeRestoreRequest>();
        request->path = text(url);
        request->days = days;
        return store.restoreObject(request);
    }
};

TEST_F(WfsKvyBackendReadsTest, RestoreSendsOneRequestWithTheDaysAndNoTier) {
    seed(R"([{"key": "data/loc/1001", "size": 10, "storage_class": "Archive"},
             {"key": "data/loc/1002", "size": 10, "storage_class": "ColdArchive", "restore": "ongoing", "days": 2},
             {"key": "data/loc/1003", "size": 10},
             {"key": "data/loc/1004", "size": 10, "storage_class": "Archive", "restore": "restored", "days": 1}])");
    auto store = backend();
    struct Case {
        std::string key;
        int32_t days;
        int code;                      // 0 for success
        std::string message;           // part of the status text
        std::optional<int> daysAfter;  // the restore the emulator keeps afterwards
    };
    const std::vector<Case> cases{
        {"data/loc/1001", 3, 0, "", 3},
        {"data/loc/1002", 7, 30005, "RestoreAlreadyInProgress", 2},
        {"data/loc/1003", 1, 30005, "InvalidObjectState", std::nullopt},
        {"data/loc/9999", 1, 30005, "NoSuchKey", std::nullopt},
        {"data/loc/1004", 5, 0, "", 5},
        // The days reach the store unchecked; it is the store that refuses them.
        {"data/loc/1001", -1, 30005, "InvalidArgument", 3},
    };
    for (const auto& c : cases) {
        clearJournal();
        auto status = restore(*store, "kvy://test-bucket/" + c.key, c.days);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << c.key << " " << status->toString();
        EXPECT_NE(status->toString().find(c.message), std::string::npos) << c.key << " " << status->toString();
        // One answer, refused or not, is never retried.
        auto sent = seen();
        ASSERT_EQ(sent.size(), 1u) << c.key;
        EXPECT_EQ(sent[0].method, "POST") << c.key;
        EXPECT_EQ(decoded(sent[0].path), "/test-bucket/" + c.key + "?restore") << c.key;
        const std::string body = "<RestoreRequest><Days>" + std::to_string(c.days) + "</Days></RestoreRequest>";
        EXPECT_EQ(sent[0].bodySize, static_cast<int64_t>(body.size())) << c.key << ": days alone, no tier";
        EXPECT_EQ(restoreDays(c.key), c.daysAfter) << c.key;
    }
}

TEST_F(WfsKvyBackendReadsTest, RestoreRefusedWithoutARequest) {
    seed(R"([{"key": "data/loc/1001", "size": 10, "storage_class": "Archive"}])");
    struct Case {
        std::string scheme;
        std::string url;
        int code;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             // Only the Kvy dialect restores: the S3 store refuses before sending anything.
             {"s3", "s3://test-bucket/data/loc/1001", 30005,
              "The path scheme should be kvy, only kvy support RestoreObject."},
             {"kvy", "kvy://test-bucket/data*/loc/1001", 23000,
              "Invalid url for the path kvy://test-bucket/data*/loc/1001"},
             {"kvy", "kvy://id:s3cr3t:tok:more@test-bucket/data/loc/1001", 23000, "Invalid user info ******"},
         }) {
        auto store = backend(c.scheme);
        clearJournal();
        auto status = restore(*store, c.url, 1);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << c.url;
        EXPECT_EQ(status->getMessage(), c.message) << c.url;
        EXPECT_EQ(status->toString().find("s3cr3t"), std::string::npos) << status->toString();
        EXPECT_EQ(requests(), 0) << c.url;
    }
    EXPECT_EQ(restoreDays("data/loc/1001"), std::nullopt);
}

TEST_F(WfsKvyBackendReadsTest, ReadDeliversExactlyTheRangeOrFails) {
    const std::string content = pattern(150);
    put("data/blk/7", content);
    for (const std::string scheme : {"kvy", "s3"}) {
        auto store = backend(scheme);
        const std::string url = scheme + "://test-bucket/data/blk/7";
        struct Case {
            std::string url;
            uint64_t offset, length;
            int code;
            std::string data;  // the buffer afterwards, when the read succeeds
        };
        for (const auto& c : std::vector<Case>{{url, 20, 30, 0, content.substr(20, 30)},
                                               {url, 0, 150, 0, content},
                                               // Past the end the store sends 10 bytes: never data.
                                               {url, 140, 20, 30005, ""},
                                               {scheme + "://test-bucket/data/blk/missing", 0, 8, 30005, ""}}) {
            clearJournal();
            auto old = text("old");
            auto buffer = old;
            auto status = store->read(readRequest(c.url, c.offset, c.length, &buffer));
            EXPECT_EQ(static_cast<int>(status->getCode()), c.code)
                << scheme << " " << c.offset << " " << status->toString();
            EXPECT_EQ(gets(), 1) << scheme << " " << c.offset;
            ASSERT_TRUE(buffer);
            EXPECT_NE(buffer, old) << "a new text every read";
            EXPECT_EQ(buffer->size(), c.length) << scheme << " " << c.offset;
            if (c.code == 0) {
                EXPECT_EQ(*buffer, c.data) << scheme << " " << c.offset;
            }
        }
    }

    // A short body that matches its own length still is not the range asked for.
    auto store = backend();
    ASSERT_TRUE(emulator().addFault(
        wirax::testing::ControlBody()
            .set("method", "GET")
            .set("status", 206)
            .set("body", "abc")
            .set("reply_headers", wirax::testing::ControlBody().set("Content-Range", "bytes 0-2/150"))));
    std::shared_ptr<std::string> buffer;
    auto status = store->read(readRequest("kvy://test-bucket/data/blk/7", 0, 10, &buffer));
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
}

TEST_F(WfsKvyBackendReadsTest, ReadRefusedWithoutARequest) {
    auto store = backend();
    struct Case {
        std::string url;
        uint64_t offset, length;
        bool withBuffer;
        int code;
    };
    for (const auto& c : std::vector<Case>{{"kvy://test-bucket/data*/blk/7", 0, 4, true, 23000},
                                           {"kvy://test-bucket/data/blk/7", 0, 4, false, 30004},
                                           {"kvy://test-bucket/data/blk/7", 0, uint64_t{1} << 63, true, 30004},
                                           {"kvy://test-bucket/data/blk/7", uint64_t{1} << 63, 4, true, 30004}}) {
        auto old = text("old");
        auto buffer = old;
        auto status = store->read(readRequest(c.url, c.offset, c.length, c.withBuffer ? &buffer : nullptr));
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << c.url << " " << status->toString();
        EXPECT_EQ(buffer, old) << c.url;
    }
    EXPECT_EQ(requests(), 0);
}

TEST_F(WfsKvyBackendReadsTest, AsyncReadRunsNothingUntilAwaited) {
    const std::string content = pattern(64);
    put("data/blk/8", content);
    auto store = backend();
    clearJournal();
    auto old = text("old");
    auto buffer = old;
    auto task = store->asyncRead(readRequest("kvy://test-bucket/data/blk/8", 8, 16, &buffer));
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(buffer, old) << "the buffer is replaced only when the task runs";
    auto status = fluxcoro::coro::syncAwait(std::move(task));
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_EQ(gets(), 1);
    EXPECT_EQ(*buffer, content.substr(8, 16));
}

TEST_F(WfsKvyBackendReadsTest, OpenAttachesAStreamWithoutARequest) {
    const std::string content = pattern(40);
    put("data/blk/9", content);
    auto store = backend();
    struct Case {
        std::string url;
        int readCode;
    };
    for (const auto& c : std::vector<Case>{{"kvy://test-bucket/data/blk/9", 0},
                                           // A missing object shows on the first read.
                                           {"kvy://test-bucket/data/blk/missing", 30005}}) {
        clearJournal();
        auto request = std::make_shared<WfsBeOpenRequest>();
        request->path = text(c.url);
        auto status = store->open(request);
        ASSERT_TRUE(status->ok()) << c.url << " " << status->toString();
        ASSERT_TRUE(request->stream) << c.url;
        EXPECT_EQ(requests(), 0) << c.url;
        std::string bytes(10, '#');
        auto read = request->stream->readFully(5, bytes.data(), 10);
        EXPECT_EQ(static_cast<int>(read->getCode()), c.readCode) << c.url << " " << read->toString();
        if (c.readCode == 0) {
            EXPECT_EQ(bytes, content.substr(5, 10));
        }
        EXPECT_EQ(gets(), 1) << c.url;
    }

    // The stream stays attached when its set-up fails.
    WfsKvyBackend unset(config(false));
    auto request = std::make_shared<WfsBeOpenRequest>();
    request->path = text("kvy://test-bucket/data/blk/9");
    auto status = unset.open(request);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30002) << status->toString();
    EXPECT_TRUE(request->stream);
}

}  // namespace
