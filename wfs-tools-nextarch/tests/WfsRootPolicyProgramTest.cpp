// Root policies end to end: the built program, given two namespaces to ask for their root
// policies ("fs.accessPolicies.discovery"), serves a plain path from the namespace whose
// policy covers it (the longest one). Two namespace emulators with trees of their own tell
// which one a command reached; checked on standard output, exit status and the RPCs each
// namespace answered.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_root_policy_program_test {

using wirax::testing::EmulatorProcess;

std::string errorLine(int code, const std::string& text) {
    return "ERROR: code=" + std::to_string(code) + ", message=" + text;
}

// The policies a namespace reports: (type, path).
using Policies = std::vector<std::pair<int, std::string>>;

class WfsRootPolicyProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    static void SetUpTestSuite() {
        FsckProgramSuite::SetUpTestSuite();
        second_ = std::make_unique<EmulatorProcess>("namespace_service.py");
        secondError_ = second_->start();
    }
    static void TearDownTestSuite() {
        second_.reset();
        FsckProgramSuite::TearDownTestSuite();
    }

    void SetUp() override {
        FsckProgramSuite::SetUp();
        ASSERT_TRUE(secondError_.empty()) << "second namespace did not start: " << secondError_;
    }

    static EmulatorProcess& first() { return namespaceService(); }
    static EmulatorProcess& second() { return *second_; }
    static std::string rootOf(const EmulatorProcess& ns, const char* instance) {
        return std::string("tqr://") + instance + "." + ns.endpoint() + "/";
    }
    static std::string firstRoot() { return rootOf(first(), "ns1"); }
    static std::string secondRoot() { return rootOf(second(), "ns2"); }

    // Both namespaces afresh: one tree each (the same paths, told apart by their file ids),
    // the data bucket on the object store, and the policies each reports. The second one
    // knows "test-ak" under another secret, so only its own key pair works there.
    static void namespaces(const Policies& firstPolicies, const Policies& secondPolicies) {
        const std::string access =
            R"({"accessInfo": {"dataUri": "kvy://blocks/data", "dataEndpoint": ")" + objectStore().endpoint() + "\"}";
        const auto tree = [](int base) {
            const auto id = [base](int n) { return std::to_string(base + n); };
            return R"([{"path": "/a", "isDir": true, "fileId": )" + id(1) + R"(},
                       {"path": "/a/b", "isDir": true, "fileId": )" +
                   id(2) + R"(},
                       {"path": "/a/b/f", "fileId": )" +
                   id(3) + R"(, "length": 3},
                       {"path": "/a/bc", "fileId": )" +
                   id(4) + R"(, "length": 4},
                       {"path": "/z", "fileId": )" +
                   id(5) + R"(, "length": 5},
                       {"path": "/a/b/snap", "isDir": true, "fileId": )" +
                   id(6) + R"(, "snapshots": ["s1"]}])";
        };
        const auto policies = [&access](const Policies& list) {
            std::string json = access + R"(, "policies": [)";
            for (size_t i = 0; i < list.size(); ++i) {
                json += (i ? ", " : "") + std::string(R"({"policyType": )") + std::to_string(list[i].first) +
                        R"(, "policyStr": ")" + list[i].second + "\"}";
            }
            return json + "]}";
        };
        ASSERT_EQ(first().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(second().request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(first().request("POST", "/__control/access", policies(firstPolicies)).status, 200);
        ASSERT_EQ(second().request("POST", "/__control/access", policies(secondPolicies)).status, 200);
        ASSERT_EQ(first().request("POST", "/__control/inodes", tree(100)).status, 200);
        ASSERT_EQ(second().request("POST", "/__control/inodes", tree(200)).status, 200);
        ASSERT_EQ(second()
                      .request("POST", "/__control/keys",
                               R"({"test-ak": {"secret": "not-the-first-secret"}, "ns2-ak": {"secret": "ns2-sk"}})")
                      .status,
                  200);
    }

    // The configuration: the first namespace's keys for the scheme, the second's for that
    // namespace only, the discovery roots and any further keys.
    void configure(const std::string& discovery, const std::map<std::string, std::string>& more = {}) {
        writeConfig({{"namespace.ns2.accessKeyId", "ns2-ak"}, {"namespace.ns2.accessKeySecret", "ns2-sk"}});
        std::ofstream file(configDir() / "wiraxfs.cfg", std::ios::app);
        file << "fs.accessPolicies.discovery = " << discovery << "\n";
        for (const auto& [key, value] : more) file << key << " = " << value << "\n";
    }

    // RPCs of one type a namespace answered, with the path each named.
    static std::vector<std::string> rpcPaths(const EmulatorProcess& ns, const std::string& type) {
        rapidjson::Document doc;
        doc.Parse(ns.request("GET", "/__control/rpcs").body.c_str());
        std::vector<std::string> paths;
        for (const auto& rpc : doc["rpcs"].GetArray()) {
            if (type != rpc["type"].GetString()) continue;
            const auto& params = rpc["params"];
            paths.emplace_back(params.HasMember("path") && params["path"].IsString() ? params["path"].GetString() : "");
        }
        return paths;
    }
    static std::vector<std::string> snapshotsOf(const EmulatorProcess& ns, const std::string& path) {
        rapidjson::Document doc;
        doc.Parse(ns.request("GET", "/__control/state").body.c_str());
        std::vector<std::string> names;
        for (const auto& inode : doc["inodes"].GetArray()) {
            if (path != inode["path"].GetString()) continue;
            for (const auto& name : inode["snapshots"].GetArray()) names.emplace_back(name.GetString());
        }
        return names;
    }
    std::string logs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir() / "logs")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        return all;
    }

private:
    static inline std::unique_ptr<EmulatorProcess> second_;
    static inline std::string secondError_;
};

// Which namespace serves a plain path, by the policies the two report. "served" is 1 or 2
// (the namespace whose record is printed) or 0 when the run fails with `failure`.
TEST_F(WfsRootPolicyProgramTest, PlainPathIsServedByTheNamespaceOfTheLongestPolicy) {
    struct Case {
        std::string name;
        Policies firstPolicies, secondPolicies;
        bool secondFirst;  // the second namespace is listed first in the discovery
        std::map<std::string, std::string> more;
        std::string path;
        int served;
        std::string failure;
    };
    const std::string noRealPath = "Invalid argument: Init real path is invalid: ";
    const std::vector<Case> cases{
        {"longer policy wins", {{1, "/a"}}, {{1, "/a/b"}}, false, {}, "/a/b/f", 2, ""},
        {"longer policy wins whichever is asked first", {{1, "/a"}}, {{1, "/a/b"}}, true, {}, "/a/b/f", 2, ""},
        {"a policy covers whole path segments only", {{1, "/a"}}, {{1, "/a/b"}}, false, {}, "/a/bc", 1, ""},
        {"the policy's own path", {{1, "/a"}}, {{1, "/a/b"}}, false, {}, "/a", 1, ""},
        {"trailing slash of a policy", {{1, "/"}}, {{1, "/a/b/"}}, false, {}, "/a/b/f", 2, ""},
        {"root policy covers the rest", {{1, "/"}}, {{1, "/a/b/"}}, false, {}, "/z", 1, ""},
        {"policies of other types are not root policies",
         {{1, "/a"}},
         {{2, "/a/b"}, {3, "/a/b/f"}},
         false,
         {},
         "/a/b/f",
         1,
         ""},
        {"second namespace's keys stay with it", {{1, "/a"}}, {{1, "/z"}}, true, {}, "/a/bc", 1, ""},
        {"first namespace's keys stay with it", {{1, "/a"}}, {{1, "/z"}}, false, {}, "/z", 2, ""},
        {"no policy covers the path", {{1, "/a"}}, {{1, "/a/b"}}, false, {}, "/q/r", 0, noRealPath + "/q/r"},
        {"conflicting policies",
         {{1, "/a"}},
         {{1, "/a/"}},
         false,
         {},
         "/a/b/f",
         0,
         "Invalid argument: Conflict root policies"},
        {"conflicts allowed: the first asked keeps the path",
         {{1, "/a"}},
         {{1, "/a"}},
         true,
         {{"fs.accessPolicies.allowConflictPolicies", "true"}},
         "/a/b/f",
         2,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        namespaces(c.firstPolicies, c.secondPolicies);
        configure(c.secondFirst ? secondRoot() + ", " + firstRoot() : firstRoot() + "," + secondRoot(), c.more);
        const auto run = this->run({"-getMigFileInfo", "-path", c.path});
        const auto lines = run.lines();
        EXPECT_EQ(rpcPaths(first(), "listAccessPolicies").size(), 1u);
        EXPECT_EQ(rpcPaths(second(), "listAccessPolicies").size(), 1u);
        if (c.served == 0) {
            EXPECT_EQ(run.exit, 1);
            EXPECT_EQ(run.out, errorLine(30004, c.failure) + "\n");
            EXPECT_TRUE(rpcPaths(first(), "getMigFileInfo").empty());
            EXPECT_TRUE(rpcPaths(second(), "getMigFileInfo").empty());
            continue;
        }
        EXPECT_EQ(run.exit, 0) << run.out;
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(lines[0], "Get info on " + c.path + " succeeded.");
        // The file ids of the two trees start at 101 and 201.
        const std::map<std::string, int> offset{{"/a", 1}, {"/a/b/f", 3}, {"/a/bc", 4}, {"/z", 5}};
        const std::string id = " id " + std::to_string(c.served * 100 + offset.at(c.path)) + " ";
        EXPECT_NE(lines[1].find(id), std::string::npos) << lines[1];
        const auto& servedBy = c.served == 1 ? first() : second();
        const auto& other = c.served == 1 ? second() : first();
        EXPECT_EQ(rpcPaths(servedBy, "getMigFileInfo").size(), 1u);
        EXPECT_TRUE(rpcPaths(other, "getMigFileInfo").empty());
        if (c.more.contains("fs.accessPolicies.allowConflictPolicies")) {
            EXPECT_NE(logs().find("Encountered conflict root policies, ignoring /a"), std::string::npos);
        }
    }
}

// The snapshots cleared are those of the namespace that serves the path.
TEST_F(WfsRootPolicyProgramTest, ClearSnapshotOfAPlainPathReachesTheServingNamespaceOnly) {
    namespaces({{1, "/a"}}, {{1, "/a/b"}});
    configure(firstRoot() + "," + secondRoot());
    const auto run = this->run({"-clearSnapshot", "-tqrUri", "/a/b/snap"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(rpcPaths(second(), "clearSnapshot"), std::vector<std::string>{"/a/b/snap"});
    EXPECT_TRUE(rpcPaths(first(), "clearSnapshot").empty());
    EXPECT_TRUE(snapshotsOf(second(), "/a/b/snap").empty());
    EXPECT_EQ(snapshotsOf(first(), "/a/b/snap"), std::vector<std::string>{"s1"});
}

// A discovery root that is no bucket root, or that cannot be reached, ends the run before the
// command's own request; the roots after it are not asked.
TEST_F(WfsRootPolicyProgramTest, DiscoveryRootsThatCannotServeFailTheRun) {
    struct Case {
        std::string name;
        std::string discovery;
        std::string linePrefix;
    };
    const std::vector<Case> cases{
        {"root with a path", "tqr://ns1." + first().endpoint() + "/dir, " + secondRoot(), errorLine(30007, "")},
        {"not a URL", "://nothing," + secondRoot(), errorLine(30003, "")},
        {"nobody listens", "tqr://ns1.127.0.0.1:1/," + secondRoot(), "ERROR: code="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        namespaces({{1, "/a"}}, {{1, "/a/b"}});
        configure(c.discovery);
        const auto run = this->run({"-getMigFileInfo", "-path", "/a/b/f"});
        EXPECT_EQ(run.exit, 1);
        ASSERT_EQ(run.lines().size(), 1u) << run.out;
        EXPECT_EQ(run.out.rfind(c.linePrefix, 0), 0u) << run.out;
        EXPECT_TRUE(rpcPaths(second(), "listAccessPolicies").empty());
        EXPECT_TRUE(rpcPaths(first(), "getMigFileInfo").empty());
        EXPECT_TRUE(rpcPaths(second(), "getMigFileInfo").empty());
    }
}

}  // namespace wfs_root_policy_program_test
