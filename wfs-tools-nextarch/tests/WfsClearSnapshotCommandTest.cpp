// The clear-snapshot request of one path on a store of the namespace emulator: which path
// the service is sent, for a full URI and for a plain path.
#include "wfs-tools-nextarch/wiraxfsck/WfsClearSnapshotCommand.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"

namespace wfs_clear_snapshot_command_test {

using wirax::testing::text;

class WfsClearSnapshotCommandTest : public wfs_tools_testing::NamespaceSuite {
protected:
    static std::vector<std::string> sentPaths() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        std::vector<std::string> paths;
        for (const auto& rpc : doc["rpcs"].GetArray()) {
            if (std::string(rpc["type"].GetString()) == "clearSnapshot") {
                paths.emplace_back(rpc["params"]["path"].GetString());
            }
        }
        return paths;
    }
};

TEST_F(WfsClearSnapshotCommandTest, SendsThePathPartOfAUriAndAPlainPathAsItIs) {
    struct Case {
        std::string given;
        std::string sent;
    };
    for (const auto& c : std::vector<Case>{{rootUri() + "d/e", "/d/e"}, {"/d/e", "/d/e"}, {"/l/e", "/d/e"}}) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        setAccessInfo();
        inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/e", "isDir": true, "snapshots": ["s"]},
                   {"path": "/l", "symlink": "/d"}])");
        auto store = startStore();
        ASSERT_TRUE(store);
        auto status = WfsClearSnapshotCommand::clearSnapshot(store, text(c.given));
        EXPECT_TRUE(status->ok()) << status->toString();
        const auto sent = sentPaths();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.sent);
        EXPECT_EQ(sent.size(), c.given == "/l/e" ? 2u : 1u);
    }
}

}  // namespace wfs_clear_snapshot_command_test
