// The four migration-info commands run as the built program against the namespace
// emulator: their output line by line, their exit status, and the records they leave.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_mig_info_program_test {

std::string errorLine(int code, const std::string& text) {
    return "ERROR: code=" + std::to_string(code) + ", message=" + text;
}

class WfsMigInfoProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    // An integer field of an inode (0 when it has none), or -999 when there is no such inode.
    static int64_t inodeInt(const std::string& path, const char* field) {
        rapidjson::Document doc;
        doc.Parse(namespaceState().c_str());
        for (const auto& inode : doc["inodes"].GetArray()) {
            if (path == inode["path"].GetString()) return inode.HasMember(field) ? inode[field].GetInt64() : 0;
        }
        return -999;
    }
    struct Record {
        std::string path;
        int policy, state;
    };
    // Each inode holds the storage policy and fs state wanted.
    static void expectRecords(const std::vector<Record>& wants) {
        for (const auto& w : wants) {
            EXPECT_EQ(inodeInt(w.path, "storagePolicy"), w.policy) << w.path;
            EXPECT_EQ(inodeInt(w.path, "fsState"), w.state) << w.path;
        }
    }
    static int rpcCount(const char* type) {
        rapidjson::Document doc;
        doc.Parse(namespaceService().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    int rpcsFor(const char* type, const std::string& path) {
        rapidjson::Document rpcs;
        rpcs.Parse(namespaceService().request("GET", "/__control/rpcs").body.c_str());
        int n = 0;
        for (const auto& rpc : rpcs["rpcs"].GetArray()) {
            if (std::string(rpc["type"].GetString()) != type) continue;
            const auto& params = rpc["params"];
            n += params.HasMember("path") && params["path"].IsString() && path == params["path"].GetString();
        }
        return n;
    }
};

TEST_F(WfsMigInfoProgramTest, GetPrintsTheRecordAsTwoLines) {
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fsState": 68, "storageState": 2, "owner": "o",
                "ownerGroup": "g", "fileId": 500, "mtime": 1700000000123, "atime": 1700000000001}])");
    for (const std::string& typed : {uriOf("/m"), uriOf("/m/")}) {
        SCOPED_TRACE(typed);
        const auto run = this->run({"-getMigFileInfo", "-path", typed});
        EXPECT_EQ(run.exit, 0) << run.out;
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(lines[0], "Get info on " + typed + " succeeded.");
        // Every field from the record the service holds; the fs state (68) is not part of it.
        // The record's path is the one the service names it by.
        EXPECT_EQ(lines[1].rfind("Info: [ InodeInfo /m id 500 size 9 children 0 type File at/mt "
                                 "1700000000001/1700000000123 o/g o/g s/p 2/67 delta ",
                                 0),
                  0u)
            << lines[1];
        EXPECT_EQ(lines[1].find("68"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " ]");
    }
    // The service is asked for the path part of the URI only (percent-encoded on the wire).
    EXPECT_EQ(rpcsFor("getMigFileInfo", "%2Fm"), 2);

    // User info in the path never reaches the output, whatever the run gives.
    const std::string withSecret = "tqr://id:s3cr3t@ns1." + namespaceService().endpoint() + "/m";
    for (const char* word : {"-getMigFileInfo", "-fixMigFileInfo", "-fixMigStdInfo"}) {
        const auto run = this->run({word, "-path", withSecret});
        EXPECT_EQ(run.out.find("s3cr3t"), std::string::npos) << run.out;
        EXPECT_FALSE(run.out.empty()) << word;
    }

    const auto missing = this->run({"-getMigFileInfo", "-path", uriOf("/nowhere")});
    EXPECT_EQ(missing.exit, 1);
    const auto lines = missing.lines();
    ASSERT_EQ(lines.size(), 1u) << missing.out;
    EXPECT_EQ(lines[0].rfind("ERROR: code=30001, ", 0), 0u) << lines[0];
}

// A setting scoped to another namespace or bucket is checked by the same range as this
// one's and, outside it, reported in the log as a warning that names it; it never refuses a
// command on ns1, whether it is an "<op>.timeout" key or a key of the tables. The same
// setting scoped to ns1 or to its data bucket refuses the command at start-up.
TEST_F(WfsMigInfoProgramTest, AnotherScopesBadSettingIsReportedAndRefusesNothingHere) {
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    struct Case {
        std::string key, value;
        bool refused;
        bool extra = false;  // given through --extraConf instead of the file
        std::string echo{};  // the key's other spelling, which no line may name
    };
    const Case cases[] = {
        {"fs.tqr.namespace.other.getFileInfo.timeout", "0", false},
        {"fs.tqr.namespace.other.timeout.millisecond", "-5", false},
        {"fs.kvy.bucket.otherbucket.timeout.millisecond", "-5", false},
        {"fs.tqr.namespace.ns1.getFileInfo.timeout", "0", true},
        {"fs.tqr.namespace.ns1.timeout.millisecond", "-5", true},
        {"fs.kvy.bucket.blocks.timeout.millisecond", "-5", true},
        // A [client] key without its prefix, in the file.
        {"namespace.other.getFileInfo.timeout", "0", false},
        {"namespace.other.timeout.millisecond", "-5", false},
        {"namespace.other.async.executor.number", "2147483647", false},
        {"namespace.ns1.getFileInfo.timeout", "0", true},
        {"namespace.ns1.timeout.millisecond", "-5", true},
        // Through --extraConf, which sets both spellings: the one given is the one named.
        {"fs.tqr.namespace.other.getFileInfo.timeout", "0", false, true, "namespace.other.getFileInfo.timeout"},
        {"namespace.other.getFileInfo.timeout", "0", false, true, "fs.tqr.namespace.other.getFileInfo.timeout"},
        {"fs.tqr.namespace.other.timeout.millisecond", "-5", false, true, "namespace.other.timeout.millisecond"},
        {"namespace.other.timeout.millisecond", "-5", false, true, "fs.tqr.namespace.other.timeout.millisecond"},
        {"fs.kvy.bucket.otherbucket.timeout.millisecond", "-5", false, true},
        {"fs.tqr.namespace.ns1.getFileInfo.timeout", "0", true, true, "namespace.ns1.getFileInfo.timeout"},
        {"namespace.ns1.timeout.millisecond", "-5", true, true, "fs.tqr.namespace.ns1.timeout.millisecond"},
        {"fs.tqr.abc.timeout", "0", true, true, "abc.timeout"},
        {"timeout.millisecond", "-5", true, true, "fs.tqr.timeout.millisecond"},
        {"fs.kvy.bucket.blocks.timeout.millisecond", "-5", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value + (c.extra ? " (--extraConf)" : " (file)"));
        const auto logs = configDir() / "logs";
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        writeConfig({});
        std::vector<std::string> words{"-getMigFileInfo", "-path", uriOf("/m")};
        if (c.extra) {
            words.insert(words.end(), {"--extraConf", c.key + "=" + c.value});
        } else {
            std::ofstream(configDir() / "wiraxfs.cfg", std::ios::app) << c.key << " = " << c.value << "\n";
        }
        const auto run = this->run(words);
        const std::string named = "Invalid configure item: \"" + c.key + "\", value: " + c.value + ", expected ";
        const std::string echoed = "Invalid configure item: \"" + c.echo + "\"";
        const auto lines = run.lines();
        std::string logged;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(logs)) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                logged += std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        if (!c.echo.empty()) {
            EXPECT_EQ(run.out.find(echoed), std::string::npos) << run.out;
            EXPECT_EQ(logged.find(echoed), std::string::npos) << logged;
        }
        if (c.refused) {
            EXPECT_EQ(run.exit, 1);
            ASSERT_EQ(lines.size(), 1u) << run.out;
            EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
            continue;
        }
        EXPECT_EQ(run.exit, 0) << run.out;
        ASSERT_EQ(lines.size(), 2u) << run.out;
        EXPECT_EQ(lines[0], "Get info on " + uriOf("/m") + " succeeded.");
        EXPECT_NE(logged.find(named), std::string::npos) << logged;
    }
}

// Every count and size at the top of its range is one the machine meets: the command runs,
// on every transport, with each thread pool, connection limit, pending-task limit, buffer
// size and the memory pool at its bound, and the intervals at theirs.
TEST_F(WfsMigInfoProgramTest, EveryCountAtItsBoundRuns) {
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    for (const char* transport : {"coro", "curl", "brpc"}) {
        SCOPED_TRACE(transport);
        writeConfig({{"http.impl", transport},
                     {"async.executor.number", "1024"},
                     {"upload.thread.concurrency", "1024"},
                     {"download.thread.concurrency", "1024"},
                     {"rpc.thread.concurrency", "1024"},
                     {"upload.async.concurrency", "65536"},
                     {"download.async.concurrency", "65536"},
                     {"upload.max.pending.tasks.per.stream", "1024"},
                     {"max.connections.per.host", "65536"},
                     {"secondary.max.connections.per.host", "65536"},
                     {"flush.interval.millisecond", "2147483647"},
                     {"randomwrite.sync.interval.millisecond", "2147483647"},
                     {"read.readahead.buffer.size", "1073741824"},
                     {"vectored.read.max.merged.size", "1073741824"},
                     {"read.buffer.size", "1073741824"},
                     {"read.readahead.prefetch.size.min", "1073741824"},
                     {"read.readahead.prefetch.size.max", "1073741824"},
                     {"read.readahead.download.block.size.min", "1073741824"},
                     {"read.readahead.download.block.size.max", "1073741824"},
                     {"memory.buffer.size.max.mb", "1048576"},
                     {"memory.pool.size.max.mb", "1048576"}});
        // The object store's own sizes, which it reads under its own prefix.
        std::ofstream(configDir() / "wiraxfs.cfg", std::ios::app)
            << "fs.kvy.write.buffer.size = 1073741824\nfs.kvy.read.readahead.buffer.size = 1073741824\n"
            << "fs.wdo.memory.pool.size.max.mb = 1048576\n";
        const auto run = this->run({"-getMigFileInfo", "-path", uriOf("/m")});
        EXPECT_EQ(run.exit, 0) << run.out << run.err;
        ASSERT_EQ(run.lines().size(), 2u) << run.out;
        EXPECT_EQ(run.lines()[0], "Get info on " + uriOf("/m") + " succeeded.");
    }
}

#ifndef WIRAX_TOOL_UNDER_CHECKER
// A machine that cannot give the executor pool its threads (here the address space holds far
// fewer than 1024 stacks) ends the command with one error line naming the count and the
// setting, and exit status 1, on every transport; the pool's default size runs under the
// same limit.
TEST_F(WfsMigInfoProgramTest, AnExecutorPoolThatCannotStartItsThreadsEndsTheCommandCleanly) {
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    const rlim_t addressSpace = rlim_t{2} << 30;
    struct Case {
        const char* executors;  // nullptr: the default
        bool starts;
    };
    const Case cases[] = {{"1024", false}, {nullptr, true}};
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(transport) + " " + (c.executors ? c.executors : "default"));
            std::map<std::string, std::string> settings{{"http.impl", transport}};
            if (c.executors != nullptr) settings.emplace("async.executor.number", c.executors);
            writeConfig(settings);
            const auto run = wfs_tools_testing::runWiraxfsck({"-getMigFileInfo", "-path", uriOf("/m")},
                                                             {{"WIRAXSDK_CONF_DIR", configDir().string()}},
                                                             WIRAXFSCK_BINARY, 0, addressSpace);
            for (const char* word : {"signal", "terminate", "Aborted"}) {
                EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
            }
            const auto lines = run.lines();
            if (c.starts) {
                EXPECT_EQ(run.exit, 0) << run.out << run.err;
                ASSERT_EQ(lines.size(), 2u) << run.out;
                EXPECT_EQ(lines[0], "Get info on " + uriOf("/m") + " succeeded.");
                continue;
            }
            EXPECT_EQ(run.exit, 1) << run.out << run.err;
            ASSERT_EQ(lines.size(), 1u) << run.out;
            EXPECT_TRUE(lines[0].starts_with("ERROR: code=")) << lines[0];
            EXPECT_NE(lines[0].find("could not start 1024 threads for \"async.executor.number\": "), std::string::npos)
                << lines[0];
        }
    }
}
#endif

TEST_F(WfsMigInfoProgramTest, CreateWritesPolicyAndStateAndKeepsTheRest) {
    inodes(R"([{"path": "/c", "length": 9, "storagePolicy": 65, "fsState": 66, "storageState": 2, "owner": "o",
                "ownerGroup": "g", "fileId": 501, "mtime": 1700000000123}])");
    struct Case {
        std::string policy, state;
        int wantPolicy, wantState;
    };
    for (const auto& c : std::vector<Case>{{"cloud_ar", "UNKNOWN", 67, 0},
                                           {"CLOUD_DEEP_COLD_AR", "cloud_ia", 69, 66},
                                           {"UNSPECIFIED", "CLOUD_STD", 0, 65},
                                           {"Cloud_Cold_Ar", "CLOUD_COLD_AR", 68, 68}}) {
        SCOPED_TRACE(c.policy + " " + c.state);
        const auto run =
            this->run({"-createMigFileInfo", "-path", uriOf("/c"), "-policy", c.policy, "-state", c.state});
        EXPECT_EQ(run.exit, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(inodeInt("/c", "storagePolicy"), c.wantPolicy);
        EXPECT_EQ(inodeInt("/c", "fsState"), c.wantState);
        EXPECT_EQ(inodeInt("/c", "storageState"), 2);
        EXPECT_EQ(inodeInt("/c", "fileId"), 501);
        EXPECT_EQ(inodeInt("/c", "mtime"), 1700000000123);
    }
}

TEST_F(WfsMigInfoProgramTest, RefusedWordsChangeNothing) {
    inodes(R"([{"path": "/c", "storagePolicy": 65, "fsState": 66}])");
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    const std::string path = uriOf("/c");
    const std::vector<Case> cases{
        {{"-createMigFileInfo", "-path", path, "-policy", "CLOUD_AR", "-state", "UNSPECIFIED"},
         errorLine(1002, "Input ERROR: InValid FsState")},
        {{"-createMigFileInfo", "-path", path, "-policy", "UNKNOWN", "-state", "UNKNOWN"},
         errorLine(1002, "Input ERROR: InValid PolicyName")},
        {{"-createMigFileInfo", "-path", path, "-policy", "CLOUD_AR_RESTORED", "-state", "UNKNOWN"},
         errorLine(1002, "Input ERROR: InValid PolicyName")},
        {{"-createMigFileInfo", "-path", path, "-policy", "CLOUD_AR", "-state", "67"},
         errorLine(1002, "Input ERROR: InValid FsState")},
        {{"-createMigFileInfo", "-policy", "CLOUD_AR"}, errorLine(30004, "Invalid argument: Argument path is empty.")},
        {{"-createMigFileInfo", "-path", path, "-state", "UNKNOWN"},
         errorLine(30004, "Invalid argument: Argument policy is empty.")},
        {{"-createMigFileInfo", "-path", path, "-policy", "CLOUD_AR", "-state", ""},
         errorLine(30004, "Invalid argument: Argument state is empty.")},
        {{"-getMigFileInfo", "-path", ""}, errorLine(30004, "Invalid argument: Argument path is empty.")},
        {{"-fixMigFileInfo"}, errorLine(30004, "Invalid argument: Argument path is empty.")},
        {{"-fixMigStdInfo", "-policy", "x"}, errorLine(30004, "Invalid argument: Unknown argument -policy")},
        {{"-fixMigFileInfo", "-path", path}, errorLine(30004, "Invalid argument: Invalid policy for /c, policy 65")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const auto run = this->run(c.words);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.out, c.line + "\n");
    }
    expectRecords({{"/c", 65, 66}});
    // Names are refused only once the file system is up; missing words before anything is sent.
    EXPECT_EQ(rpcCount("createMigFileInfo"), 0);
}

TEST_F(WfsMigInfoProgramTest, FixMovesTheColdPolicyIntoTheStateDownTheTree) {
    inodes(R"([{"path": "/t", "isDir": true, "storagePolicy": 68},
               {"path": "/t/f68", "storagePolicy": 68}, {"path": "/t/f67", "storagePolicy": 67},
               {"path": "/t/d68", "isDir": true, "storagePolicy": 68}, {"path": "/t/d68/g", "storagePolicy": 68},
               {"path": "/t/d66", "isDir": true, "storagePolicy": 66}, {"path": "/t/d66/h", "storagePolicy": 68},
               {"path": "/one", "storagePolicy": 67}])");
    const auto tree = this->run({"-fixMigFileInfo", "-path", uriOf("/t")});
    EXPECT_EQ(tree.exit, 0);
    EXPECT_EQ(tree.out, "Fsck on " + uriOf("/t") + " succeeded.\n");
    expectRecords({{"/t", 68, 0},
                   {"/t/f68", 0, 68},
                   {"/t/f67", 67, 0},
                   {"/t/d68", 0, 0},
                   {"/t/d68/g", 0, 68},
                   {"/t/d66", 66, 0},
                   {"/t/d66/h", 68, 0}});
    const auto one = this->run({"-fixMigFileInfo", "-path", uriOf("/one")});
    EXPECT_EQ(one.exit, 0);
    EXPECT_EQ(one.out, "Fsck on " + uriOf("/one") + " succeeded.\n");
    expectRecords({{"/one", 0, 67}});
}

TEST_F(WfsMigInfoProgramTest, FixStdClearsTheStandardPolicyOfFilesWithoutState) {
    inodes(R"([{"path": "/s", "isDir": true, "storagePolicy": 65},
               {"path": "/s/a", "storagePolicy": 65}, {"path": "/s/b", "storagePolicy": 65, "fsState": 67},
               {"path": "/s/d", "isDir": true, "storagePolicy": 65}, {"path": "/s/d/e", "storagePolicy": 65},
               {"path": "/s/x", "storagePolicy": 66}])");
    const auto run = this->run({"-fixMigStdInfo", "-path", uriOf("/s")});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out, "Fsck on " + uriOf("/s") + " succeeded.\n");
    expectRecords(
        {{"/s", 65, 0}, {"/s/a", 0, 0}, {"/s/b", 65, 67}, {"/s/d", 65, 0}, {"/s/d/e", 0, 0}, {"/s/x", 66, 0}});
    const auto missing = this->run({"-fixMigStdInfo", "-path", uriOf("/none")});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_EQ(missing.out.find("succeeded"), std::string::npos) << missing.out;
    EXPECT_EQ(missing.out.rfind("ERROR: code=30001, ", 0), 0u) << missing.out;
}

}  // namespace wfs_mig_info_program_test
