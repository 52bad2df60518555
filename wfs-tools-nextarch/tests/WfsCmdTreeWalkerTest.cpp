// The tree walker end to end against the namespace service emulator: the order of the
// entries, how many listing pages it asks for and with which markers, and what a failed page
// costs the walk.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-tools-nextarch/common/WfsCmdTreeWalker.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoPath.h"

namespace wfs_cmd_tree_walker_test {

using wfs_tools_testing::text;

class WfsCmdTreeWalkerTest : public wfs_tools_testing::NamespaceSuite {
protected:
    void SetUp() override {
        NamespaceSuite::SetUp();
        store_ = startStore();
        ASSERT_TRUE(store_);
    }

    void fault(const std::string& json) { ASSERT_TRUE(emulator().addFault(json)) << json; }

    // The markers of the listing requests sent so far, "" for a first page.
    std::vector<std::string> listingMarkers() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        std::vector<std::string> markers;
        for (const auto& rpc : doc["rpcs"].GetArray()) {
            if (std::string(rpc["type"].GetString()) != "getListing") {
                continue;
            }
            const auto& params = rpc["params"];
            markers.push_back(params.HasMember("marker") && params["marker"].IsString() ? params["marker"].GetString()
                                                                                        : "");
        }
        return markers;
    }

    // The path part of an entry's URI: the store hands out "tqr://<authority>/path".
    static std::string pathOf(const std::shared_ptr<WdoFileStatus>& status) {
        if (!status || !status->path) {
            return "<none>";
        }
        const std::string uri = *status->path->toString();
        const auto scheme = uri.find("://");
        return scheme == std::string::npos ? uri : uri.substr(uri.find('/', scheme + 3));
    }

    // Every entry until the first failure or the end, and the status that stopped the walk.
    std::vector<std::string> walk(WfsCmdTreeWalker& walker, std::shared_ptr<WfsStatus>& last) {
        std::vector<std::string> seen;
        while (walker.hasNext()) {
            std::shared_ptr<WdoFileStatus> entry;
            last = walker.next(entry);
            if (!last->isOk()) {
                return seen;
            }
            seen.push_back(pathOf(entry));
        }
        last = WfsStatus::OK();
        return seen;
    }

    std::shared_ptr<WfsStoreSystem> store_;
};

TEST_F(WfsCmdTreeWalkerTest, DepthFirstInListingOrder) {
    inodes(R"([{"path": "/r", "isDir": true}, {"path": "/r/a", "length": 1}, {"path": "/r/B", "isDir": true},
               {"path": "/r/B/d", "length": 1}, {"path": "/r/B/e", "length": 1}, {"path": "/r/c", "length": 1}])");
    WfsCmdTreeWalker walker(store_, text("/r"));
    ASSERT_TRUE(walker.init()->isOk());
    std::shared_ptr<WfsStatus> last;
    const auto seen = walk(walker, last);
    EXPECT_TRUE(last->isOk()) << last->toString();
    // The emulator lists names in byte order: B before a and c.
    EXPECT_EQ(seen, (std::vector<std::string>{"/r", "/r/B", "/r/a", "/r/c", "/r/B/d", "/r/B/e"}));
    EXPECT_EQ(rpcCount("getListing"), 2);

    std::shared_ptr<WdoFileStatus> after;
    EXPECT_EQ(walker.next(after)->getCode(), WfsCode::EndOfFile);
    auto again = walker.next(after);
    EXPECT_EQ(again->getCode(), WfsCode::EndOfFile);
    EXPECT_EQ(again->getMessage(), "Reached end of the directory tree");
    EXPECT_FALSE(after) << "the out-parameter stays as it was at the end";
    EXPECT_EQ(rpcCount("getListing"), 2) << "nothing is asked for after the end";
}

TEST_F(WfsCmdTreeWalkerTest, RootShapes) {
    inodes(R"([{"path": "/file", "length": 3}, {"path": "/empty", "isDir": true}])");
    {
        WfsCmdTreeWalker walker(store_, text("/file"));
        ASSERT_TRUE(walker.init()->isOk());
        std::shared_ptr<WdoFileStatus> entry;
        ASSERT_TRUE(walker.next(entry)->isOk());
        EXPECT_EQ(pathOf(entry), "/file");
        EXPECT_FALSE(walker.hasNext()) << "a file root is the only entry";
    }
    {
        WfsCmdTreeWalker walker(store_, text("/empty"));
        ASSERT_TRUE(walker.init()->isOk());
        std::shared_ptr<WdoFileStatus> entry;
        ASSERT_TRUE(walker.next(entry)->isOk());
        EXPECT_EQ(pathOf(entry), "/empty");
        EXPECT_TRUE(walker.hasNext()) << "the root waits to be listed";
        EXPECT_EQ(walker.next(entry)->getCode(), WfsCode::EndOfFile);
        EXPECT_FALSE(walker.hasNext());
    }
    {
        WfsCmdTreeWalker walker(store_, text("/missing"));
        EXPECT_EQ(walker.init()->getCode(), WfsCode::FileNotFound);
        EXPECT_FALSE(walker.hasNext());
    }
}

TEST_F(WfsCmdTreeWalkerTest, LongDirectoryIsPagedAndSubDirectoriesGoFirst) {
    // 250 entries: s000 is a directory with one file; the others are files.
    std::string json = R"([{"path": "/big", "isDir": true}, {"path": "/big/s000", "isDir": true},
                          {"path": "/big/s000/inner", "length": 1})";
    for (int i = 1; i < 250; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        json += R"(, {"path": "/big/)" + std::string(name) + R"(", "length": 1})";
    }
    json += "]";
    inodes(json);

    WfsCmdTreeWalker walker(store_, text("/big"));
    ASSERT_TRUE(walker.init()->isOk());
    std::shared_ptr<WfsStatus> last;
    const auto seen = walk(walker, last);
    ASSERT_TRUE(last->isOk()) << last->toString();
    ASSERT_EQ(seen.size(), 252u);
    EXPECT_EQ(seen[1], "/big/f001") << "byte order puts the files first";
    // The directory met on the first page is walked before the parent's second page.
    const auto inner = std::find(seen.begin(), seen.end(), "/big/s000/inner");
    ASSERT_NE(inner, seen.end());
    EXPECT_EQ(inner - seen.begin(), 252 - 1) << "s000 is the last name, so its entry comes last";

    const auto markers = listingMarkers();
    ASSERT_EQ(markers.size(), 4u) << "three pages of the parent and one of s000";
    EXPECT_EQ(markers[0], "");
    EXPECT_NE(markers[1], "") << "the second page carries the first page's next marker";
    EXPECT_NE(markers[2], markers[1]);
}

TEST_F(WfsCmdTreeWalkerTest, SubDirectoriesOfAPageAreWalkedBeforeTheParentsNextPage) {
    std::string json =
        R"([{"path": "/p", "isDir": true}, {"path": "/p/a", "isDir": true}, {"path": "/p/a/x", "length": 1})";
    for (int i = 0; i < 120; ++i) {
        json += R"(, {"path": "/p/z)" + std::to_string(1000 + i) + R"(", "length": 1})";
    }
    json += "]";
    inodes(json);
    WfsCmdTreeWalker walker(store_, text("/p"));
    ASSERT_TRUE(walker.init()->isOk());
    std::shared_ptr<WfsStatus> last;
    const auto seen = walk(walker, last);
    ASSERT_TRUE(last->isOk()) << last->toString();
    ASSERT_EQ(seen.size(), 123u);
    // Page one holds a and z1000..z1098; a's listing comes before the parent's second page.
    EXPECT_EQ(seen[101], "/p/a/x");
    EXPECT_EQ(seen[102], "/p/z1099");
}

TEST_F(WfsCmdTreeWalkerTest, AFailedPageGivesUpItsDirectoryOnceAndTheWalkGoesOn) {
    inodes(R"([{"path": "/r", "isDir": true}, {"path": "/r/A", "isDir": true}, {"path": "/r/A/x", "length": 1},
               {"path": "/r/B", "isDir": true}, {"path": "/r/B/y", "length": 1}])");
    WfsCmdTreeWalker walker(store_, text("/r"));
    ASSERT_TRUE(walker.init()->isOk());
    std::vector<std::string> seen;
    std::shared_ptr<WdoFileStatus> entry;
    for (int i = 0; i < 3; ++i) {  // the root, A, B: the root's page is listed
        ASSERT_TRUE(walker.next(entry)->isOk());
        seen.push_back(pathOf(entry));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"/r", "/r/A", "/r/B"}));
    // The next page due is B's (the last directory met); its request fails.
    // A service-side failure (HTTP 200 with a code), which no layer retries.
    fault(R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getListing"}, "status": 200,
              "body": "<response><errCode>30005</errCode><errMsg>boom</errMsg></response>"})");
    auto failed = walker.next(entry);
    EXPECT_EQ(failed->getCode(), WfsCode::IOError) << failed->toString();
    EXPECT_EQ(pathOf(entry), "/r/B") << "the out-parameter is assigned only on success";
    std::shared_ptr<WfsStatus> last;
    const auto rest = walk(walker, last);
    EXPECT_TRUE(last->isOk()) << last->toString();
    EXPECT_EQ(rest, (std::vector<std::string>{"/r/A/x"})) << "B's entries are skipped, A is still walked";
}

TEST_F(WfsCmdTreeWalkerTest, ATruncatedPageWithoutANewMarkerEndsItsDirectoryWithAFailure) {
    inodes(R"([{"path": "/r", "isDir": true}, {"path": "/r/a", "length": 1}])");
    // Every page claims more and names no place to go on from: asked again, it would be the
    // same page for ever.
    fault(R"({"method": "POST", "headers": {"x-kvy-hdfs-extend-field": "getListing"}, "count": -1, "status": 200,
              "body": "<response><nextMarker></nextMarker>)"
          R"(<isTruncated>true</isTruncated><fileStatuses/></response>"})");
    WfsCmdTreeWalker walker(store_, text("/r"));
    ASSERT_TRUE(walker.init()->isOk());
    std::shared_ptr<WfsStatus> last;
    const auto seen = walk(walker, last);
    EXPECT_EQ(seen, (std::vector<std::string>{"/r"}));
    EXPECT_EQ(last->getCode(), WfsCode::Corruption) << last->toString();
    EXPECT_NE(last->getMessage().find("truncated"), std::string::npos) << last->getMessage();
    EXPECT_FALSE(walker.hasNext());
    // Faults are answered before the service logs an RPC: count what arrived.
    EXPECT_EQ(emulator().journal().countOperation("getListing"), 1u);
}

// Pages that keep saying more follow and name a marker the directory used already (the same
// again, or two in turn, which a comparison with the last marker alone never catches), or
// none: the directory is given up with one 30002 after a few pages and the walk ends. The
// emulator's switch stops after 30 such pages, so a walk that does not check its markers ends
// too, without the failure.
TEST_F(WfsCmdTreeWalkerTest, MarkersThatDoNotMoveOnEndTheirDirectoryOnceWithAFailure) {
    inodes(R"([{"path": "/r", "isDir": true}, {"path": "/r/a", "length": 1}, {"path": "/r/b", "length": 1}])");
    using wirax::testing::ListingService;
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        const auto markers = c.markersUnder("/r/", "a", "b");
        ASSERT_TRUE(emulator().configure(wirax::testing::namespaceMarkerSwitch("/r", markers)));
        // A marker named again is quoted: the first one comes back first.
        const std::string says =
            (markers[0].empty() ? "" : "whose next marker \"" + markers[0] + "\" ") + c.says(ListingService::Namespace);
        const size_t before = listingMarkers().size();
        WfsCmdTreeWalker walker(store_, text("/r"));
        ASSERT_TRUE(walker.init()->isOk());
        int failures = 0;
        std::shared_ptr<WfsStatus> last;
        while (walker.hasNext()) {
            std::shared_ptr<WdoFileStatus> entry;
            last = walker.next(entry);
            if (last->getCode() == WfsCode::EndOfFile) break;
            if (!last->isOk()) {
                ++failures;
                EXPECT_EQ(last->getCode(), WfsCode::Corruption) << last->toString();
                EXPECT_TRUE(last->getMessage().ends_with("/r is truncated, a page " + says)) << last->getMessage();
            }
        }
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(walker.hasNext());
        EXPECT_EQ(listingMarkers().size() - before, static_cast<size_t>(c.pages(ListingService::Namespace)));
    }
}

}  // namespace wfs_cmd_tree_walker_test
