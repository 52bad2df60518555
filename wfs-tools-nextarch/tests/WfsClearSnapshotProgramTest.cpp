// The clear-snapshot command end to end: the built program against the namespace emulator,
// its output and exit status, and the snapshots left on the emulator's inodes.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace {

using wfs_tools_testing::FsckProgramSuite;

class WfsClearSnapshotProgramTest : public FsckProgramSuite {
protected:
    void SetUp() override {
        FsckProgramSuite::SetUp();
        inodes(R"([{"path": "/real", "isDir": true},
                   {"path": "/real/dir", "isDir": true, "snapshots": ["s1", "s2"]},
                   {"path": "/other", "isDir": true, "snapshots": ["keep"]},
                   {"path": "/link", "symlink": "/real"}])");
    }

    // Snapshot names per inode path, as the emulator holds them now.
    static std::map<std::string, std::vector<std::string>> snapshots() {
        rapidjson::Document doc;
        doc.Parse(namespaceState().c_str());
        std::map<std::string, std::vector<std::string>> found;
        for (const auto& inode : doc["inodes"].GetArray()) {
            auto& names = found[inode["path"].GetString()];
            for (const auto& name : inode["snapshots"].GetArray()) names.emplace_back(name.GetString());
        }
        return found;
    }
    // The paths the clear-snapshot requests named, in order.
    static std::vector<std::string> clearedPaths() {
        rapidjson::Document doc;
        doc.Parse(namespaceService().request("GET", "/__control/rpcs").body.c_str());
        std::vector<std::string> paths;
        for (const auto& rpc : doc["rpcs"].GetArray()) {
            if (std::string(rpc["type"].GetString()) == "clearSnapshot")
                paths.emplace_back(rpc["params"]["path"].GetString());
        }
        return paths;
    }
    // Requests of the clear-snapshot kind that reached the service, answered or not.
    static int clearRequests() {
        return static_cast<int>(namespaceService()
                                    .journal()
                                    .where([](const auto& r) { return r.queryValue("dfsadmin").has_value(); })
                                    .size());
    }
};

TEST_F(WfsClearSnapshotProgramTest, ClearsTheSnapshotsOfThePathNamedByItsUri) {
    const auto run = this->run({"-clearSnapshot", "-tqrUri", uriOf("/real/dir")});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(clearedPaths(), std::vector<std::string>{"/real/dir"}) << "only the path part of the URI is sent";
    auto left = snapshots();
    EXPECT_TRUE(left["/real/dir"].empty());
    EXPECT_EQ(left["/other"], std::vector<std::string>{"keep"});
}

TEST_F(WfsClearSnapshotProgramTest, PathThroughALinkIsSentOnceMoreResolved) {
    const auto run = this->run({"-clearSnapshot", "-tqrUri", uriOf("/link/dir")});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(clearedPaths(), (std::vector<std::string>{"/link/dir", "/real/dir"}));
    EXPECT_TRUE(snapshots()["/real/dir"].empty());
}

TEST_F(WfsClearSnapshotProgramTest, FailuresPrintTheirLineAndExitOne) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string firstLine;  // the start of the one line printed
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases{
        {"no -tqrUri",
         {"-clearSnapshot"},
         "ERROR: code=30004, message=Invalid argument: Argument tqrUri is empty.",
         {}},
        {"empty -tqrUri",
         {"-clearSnapshot", "-tqrUri", ""},
         "ERROR: code=30004, message=Invalid argument: Argument tqrUri is empty.",
         {}},
        // Any failure but the link answer comes back at once, without resolving links.
        {"missing path",
         {"-clearSnapshot", "-tqrUri", uriOf("/nothing/here")},
         "ERROR: code=30001, ",
         {"/nothing/here"}},
        // A plain path names no store of its own.
        {"plain path",
         {"-clearSnapshot", "-tqrUri", "/real/dir"},
         "ERROR: code=30004, message=Invalid argument: Init real path is invalid: /real/dir",
         {}},
        {"link to a missing target",
         {"-clearSnapshot", "-tqrUri", uriOf("/link/none")},
         "ERROR: code=30001, ",
         {"/link/none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
        SetUp();
        const auto run = this->run(c.words);
        EXPECT_EQ(run.exit, 1);
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << lines[0];
        EXPECT_EQ(clearedPaths(), c.sent);
        auto left = snapshots();
        EXPECT_EQ(left["/real/dir"], (std::vector<std::string>{"s1", "s2"}));
        EXPECT_EQ(left["/other"], std::vector<std::string>{"keep"});
    }
}

// Credentials written into the URI never reach the output, whatever the outcome.
TEST_F(WfsClearSnapshotProgramTest, UserInfoOfTheUriIsNeverPrinted) {
    for (const auto& [path, exit] : std::map<std::string, int>{{"/nothing", 1}, {"/real/dir", 0}}) {
        SCOPED_TRACE(path);
        const auto run = this->run(
            {"-clearSnapshot", "-tqrUri", "tqr://test-ak:s3cr3t-value@ns1." + namespaceService().endpoint() + path});
        EXPECT_EQ(run.out.find("s3cr3t-value"), std::string::npos) << run.out;
        EXPECT_EQ(run.exit, exit) << run.out;
    }
    EXPECT_TRUE(snapshots()["/real/dir"].empty());
}

// A second link answer, on the resolved path, is the result: no third request.
TEST_F(WfsClearSnapshotProgramTest, SecondLinkAnswerIsTheResult) {
    ASSERT_TRUE(namespaceService().addFault(
        R"({"path_regex": "dfsadmin", "count": -1, "status": 200,
            "reply_headers": {"x-kvy-ec": "UnresolvedLink", "Content-Type": "text/xml"},
            "body": "<response><errCode>30019</errCode><errMsg>Unresolved%20path</errMsg></response>"})"));
    const auto run = this->run({"-clearSnapshot", "-tqrUri", uriOf("/link/dir")});
    EXPECT_EQ(run.exit, 1);
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0].rfind("ERROR: code=30019, ", 0), 0u) << lines[0];
    EXPECT_EQ(clearRequests(), 2);
    EXPECT_EQ(snapshots()["/real/dir"], (std::vector<std::string>{"s1", "s2"}));
}

}  // namespace
