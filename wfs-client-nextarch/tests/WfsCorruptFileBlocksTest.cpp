// The corrupt-file-block listing end to end: a page of the namespace emulator's directory,
// each file's blocks looked up in the object-store emulator. Which entries are corrupt,
// which could not be checked, how many requests the check sends and in which ranges.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoFileStatusWithCorruptCheck.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksCall.h"
#include "wirax-store/core/WdoGetListingCorruptFileBlocksResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wfs_corrupt_file_blocks_test {

using wirax::testing::text;

// The fixture and the control requests below both use this name, so the seeded objects land in the
// bucket the store looks in.
constexpr char kBucket[] = "blocks";

// Fixture that joins two emulators: inodes() describes files and their blocks to the namespace
// one, and blockObjects() puts the matching objects into the object store. page() then lists a
// directory through a real store, and verdicts() reduces the result to one word per entry. A block
// counts as present only if both sides agree, so a test creates corruption by seeding them
// differently.
class WfsCorruptFileBlocksTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsCorruptFileBlocksTest() : WfsDataSideSuite(kBucket) {}

    // A store whose block ranges are `range` bytes (one block of that size per request).
    std::shared_ptr<WfsStoreSystem> store(int64_t range = 0) {
        std::map<std::string, std::string> keys;
        // With 0 neither key is set and the store keeps its default range.
        if (range > 0) {
            keys["prefetchsize"] = "1";
            keys["default.blocksize"] = std::to_string(range);
        }
        return startStore(dataStoreConfig(keys));
    }

    // Empties the data bucket.
    static void resetObjects() {
        ASSERT_TRUE(objects().reset());
        // The bucket is created again after the reset, so the next seeding has one to write to.
        // Namespace entries are left alone, which lets a test check the same files against other
        // objects.
        ASSERT_EQ(objects().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status, 200);
    }

    void inodes(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    // Block objects by key under the data directory, with their sizes.
    void blockObjects(const std::map<std::string, int>& sized) {
        // A key such as ".tqrdata/11" becomes "data/.tqrdata/11" in the bucket. Only sizes are
        // given, as these tests depend on an object's presence and length and not on its bytes.
        std::string json = std::string(R"({"bucket": ")") + kBucket + R"(", "objects": [)";
        bool first = true;
        for (const auto& [key, size] : sized) {
            // The comma goes in front of every object but the first, so an empty map still gives a
            // valid, empty list.
            json.append(first ? "" : ",").append(R"({"key": "data/)").append(key).append(R"(", "size": )");
            json += std::to_string(size) + "}";
            first = false;
        }
        json += "]}";
        ASSERT_EQ(objects().request("POST", "/__control/objects", json).status, 200);
    }

    // One page; the handle's status comes back through `status`.
    std::shared_ptr<WdoGetListingCorruptFileBlocksResult> page(const std::shared_ptr<WfsStoreSystem>& s,
                                                               const std::string& path,
                                                               std::shared_ptr<WdoStatus>& status,
                                                               int32_t maxKeys = 100,
                                                               std::shared_ptr<std::string> marker = nullptr) {
        // Options and call both come from the store's meta operation and share one handle, so an
        // error at any step ends up in the status handed back.
        auto meta = s->getMetaOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->getListingCorruptFileBlocksOptions(ctx);
        options->path = text(path);
        options->maxKeys = maxKeys;
        options->marker = std::move(marker);
        auto call = meta->getListingCorruptFileBlocksCall(ctx, options);
        EXPECT_TRUE(call);
        // Guards perform() against a missing call; `status` then keeps the value it had before.
        if (!call) {
            return nullptr;
        }
        // The outcome comes back in two places: the status on the handle and the listing on the
        // call. The listing can be null, so callers check it before use.
        s->perform(ctx, call);
        status = ctx->getStatus();
        return call->result;
    }

    // name -> "ok" | "corrupt" | "failed"
    static std::map<std::string, std::string> verdicts(const WdoGetListingCorruptFileBlocksResult& result) {
        // The map sorts by name, so the order of the page is lost here; a test that cares about
        // order has to read the statuses itself.
        std::map<std::string, std::string> out;
        for (const auto& entry : *result.statuses) {
            auto uri = *entry->fileStatus->path->toString();
            // Keeps only the last part of the path: "/x/d/a" becomes "a". Entries from different
            // directories would collide, but a page lists just one.
            const auto name = uri.substr(uri.rfind('/') + 1);
            // checkFailed is looked at first, so an entry that could not be checked is never
            // reported as corrupt or ok.
            out[name] = entry->checkFailed ? "failed" : entry->corrupt ? "corrupt" : "ok";
        }
        return out;
    }

    int rpcs(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        // A type that was never requested has no member in "counts", and looking it up directly
        // would fail, so it is answered with 0. The count covers all requests so far, so a test
        // that lists twice takes the difference.
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    static int objectRequests(const char* method) { return static_cast<int>(objects().journal().countMethod(method)); }
};

TEST_F(WfsCorruptFileBlocksTest, EachEntryIsJudgedByItsBlockObjects) {
    // The entries cover two healthy blocks, three kinds of damage, an empty file and a directory;
    // the last two have no block to look up.
    inodes(R"([{"path": "/x", "isDir": true}, {"path": "/x/d", "isDir": true},
               {"path": "/x/d/a", "length": 30, "blocks": [{"blockId": 11, "numBytes": 10},
                                                           {"blockId": 12, "numBytes": 20}]},
               {"path": "/x/d/b", "length": 10, "blocks": [{"blockId": 21, "numBytes": 10}]},
               {"path": "/x/d/c", "length": 10, "blocks": [{"blockId": 31, "numBytes": 10}]},
               {"path": "/x/d/e", "length": 0},
               {"path": "/x/d/f", "length": 10, "blocks": [{"blockId": 41, "numBytes": 10}]},
               {"path": "/x/d/sub", "isDir": true}])");
    // b's object is one byte short, c's is missing, f's key holds a directory of objects.
    blockObjects({{".tqrdata/11", 10}, {".tqrdata/12", 20}, {".tqrdata/21", 9}, {".tqrdata/41/part", 10}});
    auto s = store();
    ASSERT_TRUE(s);
    std::shared_ptr<WdoStatus> status;
    auto result = page(s, "/x/d", status);
    ASSERT_TRUE(status->isOk()) << (status->message ? *status->message : "");
    ASSERT_TRUE(result);
    // f is corrupt although the object below its key has the right 10 bytes: the block must be an
    // object at the key itself. e and sub have no blocks and count as ok.
    EXPECT_EQ(verdicts(*result),
              (std::map<std::string, std::string>{
                  {"a", "ok"}, {"b", "corrupt"}, {"c", "corrupt"}, {"e", "ok"}, {"f", "corrupt"}, {"sub", "ok"}}));
    std::vector<std::string> order;
    for (const auto& entry : *result->statuses) {
        order.push_back(*entry->fileStatus->path->toString());
    }
    // Fatal, as the lines below index into the list.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_NE(order[0].find("/x/d/a"), std::string::npos) << "entries carry their full path, in page order";
    EXPECT_NE(order[5].find("/x/d/sub"), std::string::npos);
    EXPECT_FALSE(result->isTruncated);
    // Only the files with data ask for their blocks: a, b, c and f.
    EXPECT_EQ(rpcs("getBlockLocations"), 4);
}

TEST_F(WfsCorruptFileBlocksTest, FailedRequestsLeaveEntriesUncheckedNotCorrupt) {
    inodes(R"([{"path": "/d", "isDir": true},
               {"path": "/d/good", "length": 10, "blocks": [{"blockId": 1, "numBytes": 10}]},
               {"path": "/d/flaky", "length": 10, "blocks": [{"blockId": 2, "numBytes": 10}]}])");
    // Both objects are whole, so any verdict other than "ok" comes from the fault. Its pattern
    // takes the slash plain or encoded and wants the key to end after the 2, so block 1 is not
    // affected.
    blockObjects({{".tqrdata/1", 10}, {".tqrdata/2", 10}});
    auto s = store();
    ASSERT_TRUE(s);
    // Every request for flaky's object fails on the store's side, retries included.
    ASSERT_TRUE(objects().addFault(
        R"j({"path_regex": "tqrdata(/|%2F)2($|\\?)", "count": -1, "status": 503, "body": "busy"})j"));
    std::shared_ptr<WdoStatus> status;
    auto result = page(s, "/d", status);
    // One file that cannot be checked does not fail the page: the error stays on its entry and the
    // other files still get their verdict.
    ASSERT_TRUE(status->isOk());
    ASSERT_TRUE(result);
    EXPECT_EQ(verdicts(*result), (std::map<std::string, std::string>{{"good", "ok"}, {"flaky", "failed"}}));
    for (const auto& entry : *result->statuses) {
        if (entry->checkFailed) {
            // The entry carries the reason as a status of its own, which must exist and be an
            // error.
            ASSERT_TRUE(entry->checkStatus);
            EXPECT_FALSE(entry->checkStatus->isOk());
            EXPECT_FALSE(entry->corrupt);
        }
    }

    // A block-location request that fails makes its file unchecked too.
    resetObjects();
    // The objects are whole again, so what fails now is the lookup of block locations and not of
    // the objects.
    blockObjects({{".tqrdata/1", 10}, {".tqrdata/2", 10}});
    // The answer has HTTP status 200 and the error only in its body, so the failure must be
    // recognised from errCode. The fault matches by request type, which is why both files are hit.
    ASSERT_TRUE(emulator().addFault(
        R"({"headers": {"x-kvy-hdfs-extend-field": "getBlockLocations"}, "count": -1, "status": 200,
            "body": "<response><errCode>30005</errCode><errMsg>down</errMsg></response>"})"));
    result = page(s, "/d", status);
    ASSERT_TRUE(status->isOk());
    ASSERT_TRUE(result);
    EXPECT_EQ(verdicts(*result), (std::map<std::string, std::string>{{"good", "failed"}, {"flaky", "failed"}}));
}

TEST_F(WfsCorruptFileBlocksTest, BlockLocationsAreAskedForInRanges) {
    // 1,500 bytes in blocks of 512: ranges of 512 bytes take three requests.
    inodes(R"([{"path": "/d", "isDir": true},
               {"path": "/d/f", "length": 1500, "blocks": [{"blockId": 1, "numBytes": 512},
                                                           {"blockId": 2, "numBytes": 512},
                                                           {"blockId": 3, "numBytes": 476}]}])");
    blockObjects({{".tqrdata/1", 512}, {".tqrdata/2", 512}, {".tqrdata/3", 476}});
    // 512 bytes per range, the same as the block size, so each request covers exactly one block.
    auto s = store(512);
    ASSERT_TRUE(s);
    std::shared_ptr<WdoStatus> status;
    auto result = page(s, "/d", status);
    ASSERT_TRUE(status->isOk());
    EXPECT_EQ(verdicts(*result), (std::map<std::string, std::string>{{"f", "ok"}}));
    rapidjson::Document doc;
    doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
    // Collects the requested ranges as offset+length, in the order in which the emulator lists
    // them.
    std::vector<std::string> ranges;
    for (const auto& rpc : doc["rpcs"].GetArray()) {
        if (std::string(rpc["type"].GetString()) == "getBlockLocations") {
            ranges.push_back(std::string(rpc["params"]["offset"].GetString()) + "+" +
                             rpc["params"]["length"].GetString());
        }
    }
    // The last range stops at the end of the file: 1500 - 1024 = 476 bytes, not a full 512.
    EXPECT_EQ(ranges, (std::vector<std::string>{"0+512", "512+512", "1024+476"}));
    EXPECT_EQ(objectRequests("HEAD"), 3) << "one status request per block";

    // The first bad block ends the check: no later range is asked for.
    resetObjects();
    // Block 1 is left out, so the damage lies in the first range, and the two whole blocks after
    // it must not matter.
    blockObjects({{".tqrdata/2", 512}, {".tqrdata/3", 476}});
    // Requests of the first listing are still in the count, hence the difference below.
    const int before = rpcs("getBlockLocations");
    result = page(s, "/d", status);
    EXPECT_EQ(verdicts(*result), (std::map<std::string, std::string>{{"f", "corrupt"}}));
    EXPECT_EQ(rpcs("getBlockLocations") - before, 1);
}

TEST_F(WfsCorruptFileBlocksTest, PagesAndEmptyDirectories) {
    inodes(R"([{"path": "/empty", "isDir": true}, {"path": "/d", "isDir": true},
               {"path": "/d/a", "length": 0}, {"path": "/d/b", "length": 0}, {"path": "/d/c", "length": 0}])");
    auto s = store();
    ASSERT_TRUE(s);
    std::shared_ptr<WdoStatus> status;
    auto result = page(s, "/empty", status);
    ASSERT_TRUE(status->isOk());
    ASSERT_TRUE(result);
    // An empty directory gives an empty list, not a missing one, so callers can walk it without a
    // null check.
    EXPECT_TRUE(result->statuses->empty());
    EXPECT_FALSE(result->isTruncated);

    // Two keys at most from a directory of three files, so the page is cut off and must name a
    // place to go on from.
    result = page(s, "/d", status, 2);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->statuses->size(), 2u);
    EXPECT_TRUE(result->isTruncated);
    ASSERT_TRUE(result->nextMarker);
    // The marker is the one the first page returned. Only c comes back, so the listing goes on
    // after the entries already seen and repeats none.
    result = page(s, "/d", status, 2, result->nextMarker);
    ASSERT_TRUE(result);
    EXPECT_EQ(verdicts(*result), (std::map<std::string, std::string>{{"c", "ok"}}));
    EXPECT_EQ(rpcs("getBlockLocations"), 0) << "entries without data send nothing";

    // A listing that fails leaves the result unset.
    result = page(s, "/missing", status);
    // `status` still holds the success of the page before, so this also shows that the failed
    // listing has replaced it.
    EXPECT_FALSE(status->isOk());
    EXPECT_FALSE(result);
}

}  // namespace wfs_corrupt_file_blocks_test
