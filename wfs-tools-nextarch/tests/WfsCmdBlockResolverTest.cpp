// The block resolver: a file's block list from the namespace service emulator turned into
// object URLs, and apply() over an object store double that counts what it was asked.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-tools-nextarch/common/WfsCmdBlockResolver.h"
#include "wfs-tools-nextarch/common/WfsCmdObjectBackend.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wfs_cmd_block_resolver_test {

using wfs_tools_testing::text;

// An object store with plain objects and directories of objects, listed in pages of at most
// maxKeys from the marker on (the marker is the last key of the previous page).
class ObjectStoreDouble : public WfsCmdObjectBackend {
public:
    std::shared_ptr<std::string> getKvyFullPath(const std::string& key, bool withEndpoint) override {
        std::string relative = "data/" + key;
        return text("kvy://blocks" + std::string(withEndpoint ? ".ep" : "") + "/" + relative);
    }
    // Answers from the directories map alone: a path found there has type 0, any other path has
    // type 1, so an unknown URL counts as an existing plain object and never as a missing one. The
    // result is written into request->fileStatus, which the caller must have allocated.
    std::shared_ptr<WfsStatus> getStatus(const std::shared_ptr<GetStatusRequest>& request) override {
        ++statusRequests;
        EXPECT_TRUE(request->lsExtended);
        EXPECT_TRUE(request->options);
        // The request is counted before this exit, and fileStatus stays untouched, so a caller
        // must not read it after a failure.
        if (failStatusWith) {
            return std::make_shared<WfsStatus>(failStatusWith, "object store says no");
        }
        auto dir = directories.find(*request->path);
        request->fileStatus->type = dir == directories.end() ? 1 : 0;
        request->fileStatus->path = request->path;
        return WfsStatus::OK();
    }
    // Serves one page in stored order, without sorting. With marker "999" and 1000 keys a page,
    // the scan stops at index 999, moves on to 1000, and the page covers indexes 1000 to 1999; its
    // next marker is then "1999".
    std::shared_ptr<WfsStatus> list(const std::shared_ptr<ListRequest>& request) override {
        ++listRequests;
        // Recorded before the marker is overwritten at the end of the call. A null marker, which
        // asks for the first page, is stored as an empty string.
        markersSeen.push_back(request->marker ? *request->marker : "");
        EXPECT_FALSE(request->recursive);
        EXPECT_TRUE(request->detail);
        // at() throws std::out_of_range for a path that is not registered, so listing a plain
        // object cannot pass unnoticed.
        const auto& names = directories.at(*request->path);
        size_t at = 0;
        if (request->marker) {
            while (at < names.size() && names[at] != *request->marker) {
                ++at;
            }
            // The marker was already delivered on the previous page, so this page starts one after
            // it. A marker that matches no name leaves the index at size + 1, and the page comes
            // out empty and not truncated.
            ++at;
        }
        size_t end = std::min(names.size(), at + static_cast<size_t>(request->maxKeys));
        for (size_t i = at; i < end; ++i) {
            auto status = std::make_shared<WfsKvyFileStatus>();
            status->type = 1;
            status->path = text(*request->path + "/" + names[i]);
            request->entries->push_back(status);
        }
        request->truncated = end < names.size();
        // With dropMarker set, truncated stays true while the marker becomes null: the page claims
        // a successor but gives no way to reach it.
        request->marker = request->truncated && !dropMarker ? text(names[end - 1]) : nullptr;
        return WfsStatus::OK();
    }

    std::map<std::string, std::vector<std::string>> directories;
    // Zero lets getStatus() succeed; any other value becomes the code of the status it returns.
    int failStatusWith = 0;
    bool dropMarker = false;
    int statusRequests = 0;
    int listRequests = 0;
    std::vector<std::string> markersSeen;
};

class WfsCmdBlockResolverTest : public wfs_tools_testing::NamespaceSuite {
protected:
    // A null store ends SetUp with a fatal failure, and googletest then skips the test body, so
    // the tests can use store_ without checking it.
    void SetUp() override {
        NamespaceSuite::SetUp();
        store_ = startStore();
        ASSERT_TRUE(store_);
        objects_ = std::make_shared<ObjectStoreDouble>();
    }

    // The double is set before the test calls init(). All resolvers of one test share objects_, so
    // its counters and recorded markers add up over them.
    std::shared_ptr<WfsCmdBlockResolver> resolver(const std::string& path, int64_t offset, int64_t length) {
        auto made = std::make_shared<WfsCmdBlockResolver>(store_, text(path), offset, length);
        made->setObjectBackend(objects_);
        return made;
    }

    // Copies the strings out, so that comparisons look at the text and not at the addresses held
    // by the shared pointers. Neither the list nor an entry may be null.
    static std::vector<std::string> plain(const WfsCmdBlockResolver::Locations& list) {
        std::vector<std::string> out;
        for (const auto& item : *list) {
            out.push_back(*item);
        }
        return out;
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<ObjectStoreDouble> objects_;
};

TEST_F(WfsCmdBlockResolverTest, NormalBlocksBecomeObjectUrlsWithTheLastBlockOnce) {
    // A block without a location of its own takes the file's "loc", and a negative id keeps its
    // sign. The trailing slash of "other/" must not be doubled: block 9 becomes "other/9".
    inodes(R"([{"path": "/f", "length": 30, "backendLocation": "loc", "blocks": [
        {"blockId": 7, "numBytes": 10}, {"blockId": -5, "numBytes": 10},
        {"blockId": 7, "numBytes": 5}, {"blockId": 9, "numBytes": 5, "backendLocation": "other/"}]}])");
    auto whole = resolver("/f", 0, 30);
    ASSERT_TRUE(whole->init()->ok());
    EXPECT_EQ(plain(whole->getNormalBlockLocations()),
              (std::vector<std::string>{"kvy://blocks/data/loc/7", "kvy://blocks/data/loc/-5",
                                        "kvy://blocks/data/loc/7", "kvy://blocks/data/other/9"}))
        << "a block listed twice is listed twice; the last block, already there, once";

    // Bytes 0 to 9 lie in the first block alone, which gives "loc/7". Block 9 starts at byte 25,
    // outside the range, and is still appended because the located blocks do not hold it.
    auto head = resolver("/f", 0, 10);
    ASSERT_TRUE(head->init()->ok());
    EXPECT_EQ(plain(head->getNormalBlockLocations()),
              (std::vector<std::string>{"kvy://blocks/data/loc/7", "kvy://blocks/data/other/9"}))
        << "a last block outside the range comes after the located ones";
    EXPECT_TRUE(head->getDeltaBlockLocations()->empty());
}

TEST_F(WfsCmdBlockResolverTest, DeltaBlocksAreNamedByFileGenerationAndIndex) {
    // A URL is built from the location, the file id with ".delta", the generation stamp and the
    // block's index within its entry. The third block of generation 2 names its own location,
    // hence "x/16386.delta/2/2". Generation 3 has operation type 1 and adds nothing, generation 4
    // has no blocks, and generation 5 counts from index 0 again.
    inodes(R"([{"path": "/g", "fileId": 16386, "length": 1, "backendLocation": "dl", "blocks": [], "deltas": [
        {"generationStamp": 2, "deltaOpType": 0, "blocks": [{}, {}, {"backendLocation": "x"}]},
        {"generationStamp": 3, "deltaOpType": 1, "blocks": [{}, {}]},
        {"generationStamp": 4, "deltaOpType": 0, "blocks": []},
        {"generationStamp": 5, "deltaOpType": 0, "blocks": [{}]}]}])");
    auto made = resolver("/g", 0, 1);
    ASSERT_TRUE(made->init()->ok());
    EXPECT_EQ(plain(made->getDeltaBlockLocations()),
              (std::vector<std::string>{"kvy://blocks/data/dl/16386.delta/2/0", "kvy://blocks/data/dl/16386.delta/2/1",
                                        "kvy://blocks/data/x/16386.delta/2/2", "kvy://blocks/data/dl/16386.delta/5/0"}))
        << "the entry with another operation is skipped, those after it are listed";
    EXPECT_TRUE(made->getNormalBlockLocations()->empty());
}

TEST_F(WfsCmdBlockResolverTest, InitFailures) {
    auto empty = resolver("", 0, 1);
    auto status = empty->init();
    EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(status->getMessage(), "Path is empty");

    auto missing = resolver("/missing", 0, 1);
    EXPECT_EQ(missing->init()->getCode(), WfsCode::FileNotFound);
    // The list has to exist even after a failed init(), because this line dereferences it.
    EXPECT_TRUE(missing->getNormalBlockLocations()->empty());
}

// Without an object store of its own the resolver takes the store's block store: object URLs
// under the data URI of the namespace's access info ("kvy://blocks.data/", no data directory).
TEST_F(WfsCmdBlockResolverTest, StoresOwnBlockStoreServesAResolverWithoutOne) {
    inodes(R"([{"path": "/f", "length": 10, "backendLocation": "loc", "blocks": [{"blockId": 7, "numBytes": 10}]}])");
    // Built directly, since the resolver() helper would set the double as the object store.
    auto unbacked = std::make_shared<WfsCmdBlockResolver>(store_, text("/f"), 0, 10);
    ASSERT_TRUE(unbacked->init()->ok());
    EXPECT_EQ(plain(unbacked->getNormalBlockLocations()), std::vector<std::string>{"kvy://blocks/loc/7"});
}

TEST_F(WfsCmdBlockResolverTest, ApplyVisitsOneObjectOrEveryObjectOfADirectory) {
    inodes(R"([{"path": "/f", "length": 1, "blocks": [{"blockId": 1, "numBytes": 1}]}])");
    auto made = resolver("/f", 0, 1);
    ASSERT_TRUE(made->init()->ok());

    std::vector<std::string> visited;
    const auto record = [&](const std::shared_ptr<WfsKvyFileStatus>& status) {
        visited.push_back(*status->path);
        return WfsStatus::OK();
    };
    // This URL is not in directories, so the double reports type 1 and apply() passes that single
    // status to the function without listing.
    ASSERT_TRUE(made->apply(text("kvy://blocks/data/loc/1"), record)->ok());
    EXPECT_EQ(visited, std::vector<std::string>{"kvy://blocks/data/loc/1"});
    EXPECT_EQ(objects_->listRequests, 0);

    // A composed block of 2500 slices: three pages, each starting after the previous one.
    std::vector<std::string> slices;
    for (int i = 0; i < 2500; ++i) {
        slices.push_back(std::to_string(i));
    }
    objects_->directories["kvy://blocks/data/loc/2"] = slices;
    visited.clear();
    ASSERT_TRUE(made->apply(text("kvy://blocks/data/loc/2"), record)->ok());
    ASSERT_EQ(visited.size(), 2500u);
    EXPECT_EQ(visited.back(), "kvy://blocks/data/loc/2/2499");
    EXPECT_EQ(objects_->listRequests, 3);
    EXPECT_EQ(objects_->markersSeen, (std::vector<std::string>{"", "999", "1999"}));
    // One status request for each of the two apply() calls: the three listing pages and their 2500
    // entries cause no more.
    EXPECT_EQ(objects_->statusRequests, 2);
}

TEST_F(WfsCmdBlockResolverTest, ApplyStopsAtTheFirstFailure) {
    inodes(R"([{"path": "/f", "length": 1, "blocks": [{"blockId": 1, "numBytes": 1}]}])");
    auto made = resolver("/f", 0, 1);
    ASSERT_TRUE(made->init()->ok());
    objects_->directories["kvy://d"] = {"a", "b", "c"};
    int calls = 0;
    auto refused = std::make_shared<WfsStatus>(WfsCode::AccessControl, "not yours");
    auto status = made->apply(text("kvy://d"), [&](const std::shared_ptr<WfsKvyFileStatus>&) {
        // The second call returns refused, so "c" is never visited. The comparison below is
        // between shared pointers, so apply() must hand back this very object; a new status with
        // the same code and message would not do.
        return ++calls == 2 ? refused : WfsStatus::OK();
    });
    EXPECT_EQ(status, refused) << "the function's own status, unchanged";
    EXPECT_EQ(calls, 2);

    // Whichever of these codes the object store reports, apply() turns it into IOError, keeps the
    // message and does not call the function.
    for (int code : {30004, 30001, 30002}) {
        objects_->failStatusWith = code;
        calls = 0;
        status = made->apply(text("kvy://blocks/data/loc/1"), [&](const std::shared_ptr<WfsKvyFileStatus>&) {
            ++calls;
            return WfsStatus::OK();
        });
        EXPECT_EQ(status->getCode(), WfsCode::IOError) << code;
        EXPECT_EQ(status->getMessage(), "object store says no");
        EXPECT_EQ(calls, 0);
    }
    // Without this reset the next apply() would fail at its status request and never reach the
    // listing.
    objects_->failStatusWith = 0;

    // 1500 names do not fit on one page of 1000, so the first page is truncated, and dropMarker
    // takes its next marker away. Going on with a null marker would fetch the first page again
    // without end, so apply() has to fail instead.
    objects_->directories["kvy://big"] = std::vector<std::string>(1500, "same");
    objects_->dropMarker = true;
    status = made->apply(text("kvy://big"), [](const std::shared_ptr<WfsKvyFileStatus>&) { return WfsStatus::OK(); });
    EXPECT_EQ(status->getCode(), WfsCode::IOError) << "a truncated page without a next marker is no end";
}

}  // namespace wfs_cmd_block_resolver_test
