// The command base's path helpers and its synchronous store calls, the latter end to end
// against the namespace service emulator, with the RPCs the emulator answered counted.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"
#include "wirax-store/core/WdoContentSummary.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace wfs_command_store_calls_test {

using wfs_tools_testing::text;

using wfs_tools_testing::BareCommand;

TEST(WfsCommandPathHelpers, NormalizedPathRemovesOneTrailingSlash) {
    const std::map<std::string, std::string> cases = {
        {"kvy://bucket//", "kvy://bucket/"}, {"/", ""}, {"/a/b/", "/a/b"}, {"/a/b", "/a/b"}, {"", ""}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(*WfsCommandBase::getNormalizedPath(text(in)), out) << in;
    }
    auto unchanged = text("/a");
    // Comparing the shared pointers checks identity, not text. The result may therefore be the
    // caller's own string, and changing it would change the input too.
    EXPECT_EQ(WfsCommandBase::getNormalizedPath(unchanged), unchanged) << "no copy when nothing is removed";
}

// Both overloads, for a C string and for a shared string, must agree on every row. A URI loses
// scheme, authority and trailing slash, and a bare bucket gives "/". Text that holds "://" without
// being a valid URL gives an empty string, not null.
TEST(WfsCommandPathHelpers, CanonicalPathIsThePathPartOfAUri) {
    const std::map<std::string, std::string> cases = {
        {"kvy://bucket/dir/file/", "/dir/file"},
        {"/dir/file", "/dir/file"},
        {"/dir/file/", "/dir/file/"},  // a plain path keeps its trailing '/'
        {"kvy://bucket", "/"},
        {"tqr://ns1.host:9000/a/b", "/a/b"},
        {"://bucket/dir", ""},  // holds "://" but is no URL
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(*WfsCommandBase::CanonicalizePath(in.c_str()), out) << in;
        EXPECT_EQ(*WfsCommandBase::CanonicalizePath(text(in)), out) << in;
    }
    // The cast names the C string overload; the next line tests the shared one. Null in gives null
    // out for both.
    EXPECT_EQ(WfsCommandBase::CanonicalizePath(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(WfsCommandBase::CanonicalizePath(std::shared_ptr<std::string>()), nullptr);
}

// The status is completed in place, using only scheme and authority of the first argument: its
// "/x/y" does not show up in the results. Path and link target are treated alike.
TEST(WfsCommandPathHelpers, RootUriCompletesAbsolutePathAndLinkTarget) {
    auto status = std::make_shared<WfsFileStatus>();
    status->setPath(text("/d/f"));
    status->setSymlink(text("/d/target"));
    EXPECT_TRUE(WfsCommandBase::prependRootUri4TqrPath(text("tqr://ns1.host:9000/x/y"), status)->ok());
    EXPECT_EQ(*status->getPath(), "tqr://ns1.host:9000/d/f");
    EXPECT_EQ(*status->getSymlinklink(), "tqr://ns1.host:9000/d/target");

    auto relative = std::make_shared<WfsFileStatus>();
    relative->setPath(text("f"));
    relative->setSymlink(text("t"));
    // Values without a leading '/' stay as they are, since there is no absolute path to complete.
    WfsCommandBase::prependRootUri4TqrPath(text("kvy://bucket/"), relative);
    EXPECT_EQ(*relative->getPath(), "f");
    EXPECT_EQ(*relative->getSymlinklink(), "t");

    auto kept = std::make_shared<WfsFileStatus>();
    kept->setPath(text("/d/f"));
    EXPECT_TRUE(WfsCommandBase::prependRootUri4TqrPath(text("://nothing"), kept)->ok());
    EXPECT_EQ(*kept->getPath(), "/d/f") << "an invalid root URI changes nothing";
}

// Each test describes the namespace with inodes() and makes its calls through command_ on a
// started store. rpcCount() then tells how many requests of a kind the emulator answered, which
// reveals repeats and early refusals that the status alone would hide.
class WfsCommandStoreCallsTest : public wfs_tools_testing::NamespaceSuite {
protected:
    void SetUp() override {
        NamespaceSuite::SetUp();
        store_ = startStore();
        ASSERT_TRUE(store_);
    }

    // Fetches the emulator's current state as JSON. Parse copies the strings into the document, so
    // the temporary response body may be gone by the time the caller reads them.
    rapidjson::Document state() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        return doc;
    }

    BareCommand command_;
    std::shared_ptr<WfsStoreSystem> store_;
};

// The output references are ready to read as soon as the calls return. The length is 10 + 5 = 15,
// and the file count of 2 shows that the directory itself is not counted as a file.
TEST_F(WfsCommandStoreCallsTest, TableCallsRunOnTheCallersThreadAndHandBackTheirResult) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 10}, {"path": "/d/b", "length": 5}])");
    std::shared_ptr<WdoContentSummary> summary;
    auto status = command_.getContentSummary(store_, text("/d"), summary);
    ASSERT_TRUE(status->ok()) << status->toString();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->length, 15);
    EXPECT_EQ(summary->fileCount, 2);

    std::shared_ptr<std::string> answer;
    status = command_.checkStoragePolicy(store_, text("/d/a"), answer);
    EXPECT_TRUE(status->ok()) << status->toString();
    EXPECT_TRUE(answer);
}

// The code from the failed request comes back as it is, so callers can tell a missing path from
// other failures.
TEST_F(WfsCommandStoreCallsTest, TableCallFailureIsTheRequestsStatusUnchanged) {
    std::shared_ptr<WdoContentSummary> summary;
    auto status = command_.getContentSummary(store_, text("/missing"), summary);
    EXPECT_EQ(status->getCode(), WfsCode::FileNotFound) << status->toString();
}

TEST_F(WfsCommandStoreCallsTest, ExistsPassesOnEveryFailureButNotFound) {
    // Whatever the table answers for a file status today, exists turns only 30001 into false
    // and leaves the flag alone otherwise.
    inodes(R"([{"path": "/f", "length": 1}])");
    // Starts as true so that a false afterwards must have been written by the call; `there` below
    // starts as false for the same reason.
    bool found = true;
    auto status = command_.exists(store_, text("/nothing-here"), found);
    if (status->ok()) {
        EXPECT_FALSE(found);
        bool there = false;
        EXPECT_TRUE(command_.exists(store_, text("/f"), there)->ok());
        EXPECT_TRUE(there);
    } else {
        // Not-found is an answer, not an error: exists has to report it as success with a false
        // flag, so this code must not come out of it.
        EXPECT_NE(status->getCode(), WfsCode::FileNotFound);
        EXPECT_TRUE(found) << "a failure other than not-found leaves the flag as it was";
    }
}

// The returned path is the full URI again, which callers can show or pass on as it is. No link is
// involved, so one request is enough.
TEST_F(WfsCommandStoreCallsTest, FileStatusExtCarriesTheUrisSchemeAndAuthority) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/f", "length": 7}])");
    std::shared_ptr<WfsFileStatus> status;
    auto uri = text(rootUri() + "d/f");
    auto result = command_.getFileStatusExt(store_, uri, status);
    ASSERT_TRUE(result->ok()) << result->toString();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status->getPath(), rootUri() + "d/f");
    EXPECT_EQ(rpcCount("getFileInfoExt"), 1);
}

// The first request runs into the link, the client resolves "/alias/f" to "/real/f", and the same
// request is sent once more. For setQuota the link is the last component of the path, and it is
// followed there as well.
TEST_F(WfsCommandStoreCallsTest, NamespaceCallThroughALinkIsResolvedOnceAndRepeated) {
    inodes(R"([{"path": "/real", "isDir": true}, {"path": "/real/f", "length": 3},
               {"path": "/alias", "symlink": "/real"}])");
    std::shared_ptr<WfsFileStatus> status;
    auto result = command_.getFileStatusExt(store_, text("/alias/f"), status);
    ASSERT_TRUE(result->ok()) << result->toString();
    EXPECT_EQ(status->getLen(), 3);
    EXPECT_EQ(rpcCount("getFileInfoExt"), 2) << "the first attempt and the repeat with the resolved path";

    auto quota = command_.setQuota(store_, text("/alias"), 1, 100, 2000);
    ASSERT_TRUE(quota->ok()) << quota->toString();
    EXPECT_EQ(rpcCount("setQuota"), 2);
    auto doc = state();
    // Both members are asserted before indexing, because rapidjson does not allow operator[] on a
    // member that is missing.
    ASSERT_TRUE(doc.HasMember("quotas") && doc["quotas"].HasMember("/real")) << "the quota lands on the target";
    EXPECT_EQ(doc["quotas"]["/real"]["nameSpaceQuota"].GetInt64(), 100);
    EXPECT_EQ(doc["quotas"]["/real"]["storageSpaceQuota"].GetInt64(), 2000);
}

// "/x" leads to "/y" and back, so there is no final path to repeat the request with. The call
// fails after its first attempt and does not circle, and the output stays null.
TEST_F(WfsCommandStoreCallsTest, LinkLoopEndsAfterOneResolutionWithItsFailure) {
    inodes(R"([{"path": "/x", "symlink": "/y"}, {"path": "/y", "symlink": "/x"}])");
    std::shared_ptr<WdoFileStatus> status;
    auto result = command_.getMigFileInfo(store_, text("/x/f"), status);
    EXPECT_FALSE(result->ok());
    EXPECT_FALSE(status) << "nothing is delivered on failure";
    EXPECT_EQ(rpcCount("getMigFileInfo"), 1) << "the resolution failed, so no second attempt";
}

// The inode is known to the emulator as "/m". Success with a full URI therefore means that scheme
// and authority were removed before sending.
TEST_F(WfsCommandStoreCallsTest, MigFileInfoOfAUriSendsOnlyItsPath) {
    inodes(R"([{"path": "/m", "length": 4}])");
    std::shared_ptr<WdoFileStatus> status;
    auto result = command_.getMigFileInfo(store_, text(rootUri() + "m"), status);
    ASSERT_TRUE(result->ok()) << result->toString();
    EXPECT_TRUE(status);
    EXPECT_EQ(rpcCount("getMigFileInfo"), 1);
}

// The count of 0 is the point: a null path is caught on the client side, before any request
// exists.
TEST_F(WfsCommandStoreCallsTest, QuotaWithoutPathIsRefusedBeforeAnythingIsSent) {
    auto result = command_.setQuota(store_, nullptr, 1, 1, 1);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(rpcCount("setQuota"), 0);
}

}  // namespace wfs_command_store_calls_test
