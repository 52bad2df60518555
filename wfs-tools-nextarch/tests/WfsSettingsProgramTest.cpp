// Settings as the built program reads them from its file and its command line: how numbers
// are read, what each count, size and choice takes, which of two spellings is used, and what
// becomes of a key that names no setting. Run against the emulators, on every transport.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_settings_program_test {

constexpr const char* kTransports[] = {"coro", "curl", "brpc"};

class WfsSettingsProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    void SetUp() override {
        FsckProgramSuite::SetUp();
        inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    }

    // How many requests both emulators have been sent so far (their journals, far below the
    // journal's limit in this suite).
    static size_t requestsSoFar() {
        size_t n = 0;
        for (auto* service : {&namespaceService(), &objectStore()}) {
            rapidjson::Document journal;
            journal.Parse(service->request("GET", "/__control/requests").body.c_str());
            n += journal.IsArray() ? journal.GetArray().Size() : 1000000;
        }
        return n;
    }

    // The suite's configuration on `transport`, with `lines` ("<key> = <value>", keys as
    // written) added to [client] or replacing the suite's value of the same key, and the
    // command -getMigFileInfo on /m with `extra` as --extraConf pairs.
    wfs_tools_testing::ProgramRun runWith(const std::string& transport, const std::vector<std::string>& lines,
                                          const std::vector<std::string>& extra = {}) {
        std::map<std::string, std::string> keys{{"fs.tqr.accessKeyId", "test-ak"},
                                                {"fs.tqr.accessKeySecret", "test-sk"},
                                                {"fs.tqr.second.level.domain.enable", "true"},
                                                {"fs.tqr.region", "cn-test"},
                                                {"fs.tqr.retry.count", "1"},
                                                {"fs.tqr.retry.interval.millisecond", "10"},
                                                {"fs.tqr.tmp.data.cleaner.enable", "false"},
                                                {"fs.tqr.data.endpoint", objectStore().endpoint()},
                                                {"fs.tqr.http.impl", transport}};
        for (const auto& line : lines) {
            const auto equals = line.find(" = ");
            keys[line.substr(0, equals)] = line.substr(equals + 3);
        }
        {
            std::ofstream file(configDir() / "wiraxfs.cfg");
            file << "[common]\nlogger.dir = " << (configDir() / "logs").string() << "\n[client]\n";
            for (const auto& [key, value] : keys) file << key << " = " << value << "\n";
        }
        std::vector<std::string> words{"-getMigFileInfo", "-path", uriOf("/m")};
        for (const auto& pair : extra) words.insert(words.end(), {"--extraConf", pair});
        return run(words);
    }

    std::string logged() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir() / "logs")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                text += std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return text;
    }
};

// A value a setting does not take ends the command at start-up, before either service is
// sent anything, with one line that names the key as written, the value as written and
// what the key takes. Numbers are decimal: a leading 0 is no octal and 0x no hexadecimal.
TEST_F(WfsSettingsProgramTest, AValueNoSettingTakesIsOneLineNamingTheKeyAndWhatItTakes) {
    struct Case {
        std::vector<std::string> lines;  // [client] lines
        std::vector<std::string> extra;  // --extraConf pairs
        std::string refusal;             // after 'Invalid configure item: '
    };
    const Case cases[] = {
        // Numbers in decimal only, named as written.
        {{"fs.tqr.retry.count = five"},
         {},
         "\"fs.tqr.retry.count\", value: five, expected a value from 0 to 2147483647."},
        {{"fs.tqr.retry.count = 0x10"},
         {},
         "\"fs.tqr.retry.count\", value: 0x10, expected a value from 0 to 2147483647."},
        {{"fs.tqr.max.connections.per.host = 0200001"},
         {},
         "\"fs.tqr.max.connections.per.host\", value: 0200001, expected a value from 0 to 65536."},
        {{"fs.tqr.max.connections.per.host = 0x10001"},
         {},
         "\"fs.tqr.max.connections.per.host\", value: 0x10001, expected a value from 0 to 65536."},
        // Octal 01025 would be 533 threads; in decimal it is past the bound.
        {{"fs.tqr.async.executor.number = 01025"},
         {},
         "\"fs.tqr.async.executor.number\", value: 01025, expected a value from 1 to 1024."},
        {{}, {"retry.count=0x1"}, "\"retry.count\", value: 0x1, expected a value from 0 to 2147483647."},
        {{"fs.tqr.getFileInfo.timeout = 0x10"},
         {},
         "\"fs.tqr.getFileInfo.timeout\", value: 0x10, expected -1 (unset) or a value from 1 to 2147483647."},
        // A range open at the top is named from its least value to the type's largest, and
        // that least value is the one taken.
        {{"fs.tqr.rpc.client.max.idle = 0"},
         {},
         "\"fs.tqr.rpc.client.max.idle\", value: 0, expected a value from 1 to 2147483647."},
        {{"fs.tqr.client.failover.max.attempts = -1"},
         {},
         "\"fs.tqr.client.failover.max.attempts\", value: -1, expected a value from 0 to 2147483647."},
        {{"fs.tqr.default.blocksize = 0511"},
         {},
         "\"fs.tqr.default.blocksize\", value: 0511, expected a value from 512 to 9223372036854775807."},
        // A fraction is decimal too: strtod's hexadecimal form is refused.
        {{"fs.tqr.memory.buffer.size.watermark = 0x1p-2"},
         {},
         "\"fs.tqr.memory.buffer.size.watermark\": Invalid double type: 0x1p-2"},
        {{},
         {"memory.io.buffer.size.max.ratio=0X.8"},
         "\"memory.io.buffer.size.max.ratio\": Invalid double type: 0X.8"},
        {{"fs.kvy.memory.io.buffer.size.min.ratio = 0x0.4"},
         {},
         "\"fs.kvy.memory.io.buffer.size.min.ratio\": Invalid double type: 0x0.4"},
        // The tool's own file logging reads its numbers and flags as every setting is read.
        {{"logger.appender = file", "logger.level = 0x10"},
         {},
         "\"logger.level\", value: 0x10, expected a value from -2147483648 to 2147483647."},
        {{"logger.appender = file", "logger.sync = maybe"},
         {},
         "\"logger.sync\", value: maybe, expected true, false, 1 or 0."},
        // The metrics service's counts and sizes, and its level.
        {{"fs.tqr.metrics.dynamic.label.size = 0"},
         {},
         "\"fs.tqr.metrics.dynamic.label.size\", value: 0, expected a value from 1 to 1048576."},
        {{"fs.tqr.metrics.file.json.size = -1"},
         {},
         "\"fs.tqr.metrics.file.json.size\", value: -1, expected a value from 0 to 1073741824."},
        // Every level and listing version has a meaning: only a number past 32 bits is none.
        {{"fs.tqr.metrics.level = 2147483648"},
         {},
         "\"fs.tqr.metrics.level\", value: 2147483648, expected a value from -2147483648 to 2147483647."},
        {{"fs.wdo.metrics.dynamic.label.size = 1048577"},
         {},
         "\"fs.wdo.metrics.dynamic.label.size\", value: 1048577, expected a value from 1 to 1048576."},
        // The object store's part size and listing version, and both signer versions.
        {{"fs.kvy.blocklet.size.mb = 0"},
         {},
         "\"fs.kvy.blocklet.size.mb\", value: 0, expected a value from 1 to 5120."},
        {{"fs.wdo.blocklet.size.mb = 5121"},
         {},
         "\"fs.wdo.blocklet.size.mb\", value: 5121, expected a value from 1 to 5120."},
        {{"fs.kvy.list.type = -2147483649"},
         {},
         "\"fs.kvy.list.type\", value: -2147483649, expected a value from -2147483648 to 2147483647."},
        {{"fs.tqr.signer.version = 3"}, {}, "\"fs.tqr.signer.version\", value: 3, expected one of 0, 1, 4."},
        {{"fs.kvy.signer.version = 3"}, {}, "\"fs.kvy.signer.version\", value: 3, expected one of 0, 1, 2, 4."},
        // The read-ahead's second-chance cache (memory) and its least distance.
        {{"fs.tqr.read.readahead.second.chance.capacity = -1"},
         {},
         "\"fs.tqr.read.readahead.second.chance.capacity\", value: -1, expected a value from 0 to 1073741824."},
        {{"fs.tqr.read.readahead.second.chance.capacity = 1073741825"},
         {},
         "\"fs.tqr.read.readahead.second.chance.capacity\", value: 1073741825, expected a value from 0 to "
         "1073741824."},
        {{"fs.tqr.read.readahead.distance.min = -1"},
         {},
         "\"fs.tqr.read.readahead.distance.min\", value: -1, expected a value from 0 to 2147483647."},
        {{"fs.tqr.read.profile.columnar.readahead.distance.min = -1"},
         {},
         "\"fs.tqr.read.profile.columnar.readahead.distance.min\", value: -1, expected a value from 0 to "
         "2147483647."},
        // A transport no client has, in any case.
        {{"fs.tqr.http.impl = crul"}, {}, "\"fs.tqr.http.impl\", value: crul, expected one of coro, curl, brpc."},
        {{"fs.tqr.http.impl = CURL"}, {}, "\"fs.tqr.http.impl\", value: CURL, expected one of coro, curl, brpc."},
        {{}, {"http.impl=Brpc"}, "\"http.impl\", value: Brpc, expected one of coro, curl, brpc."},
        {{"fs.kvy.http.impl = crul"}, {}, "\"fs.kvy.http.impl\", value: crul, expected one of coro, curl, brpc."},
        {{"fs.tqr.secondary.http.impl = beast"},
         {},
         "\"fs.tqr.secondary.http.impl\", value: beast, expected one of coro, curl, brpc."},
        {{"fs.tqr.https.enable = yes"}, {}, "\"fs.tqr.https.enable\", value: yes, expected true, false, 1 or 0."},
        // Both spellings in the file: the prefixed one is used, and the other is judged too.
        {{"fs.tqr.retry.count = 1", "retry.count = -1"},
         {},
         "\"retry.count\", value: -1, expected a value from 0 to 2147483647."},
        {{"retry.count = 1", "fs.tqr.retry.count = 010", "fs.tqr.namespace.ns1.timeout.millisecond = 100",
          "fs.tqr.timeout.millisecond = -5"},
         {},
         "\"fs.tqr.timeout.millisecond\", value: -5, expected a value from 1 to 2147483647."},
        {{"fs.tqr.namespace.ns1.http.impl = coro", "namespace.ns1.http.impl = crul"},
         {},
         "\"namespace.ns1.http.impl\", value: crul, expected one of coro, curl, brpc."},
        {{"fs.wdo.atomic.rename.timeout = 100", "fs.kvy.atomic.rename.timeout = 1"},
         {},
         "\"fs.kvy.atomic.rename.timeout\", value: 1, expected a value from 2 to 2147483647."},
        {{"fs.wdo.metrics.file.json.size = 5", "fs.kvy.metrics.file.json.size = -5"},
         {},
         "\"fs.kvy.metrics.file.json.size\", value: -5, expected a value from 0 to 1073741824."},
        // The command line's value wins over the file's in both spellings, and is the one judged.
        {{"fs.tqr.retry.count = 1"},
         {"retry.count=-2"},
         "\"retry.count\", value: -2, expected a value from 0 to "
         "2147483647."},
    };
    for (const char* transport : kTransports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(transport) + ": " + ::testing::PrintToString(c.lines) +
                         ::testing::PrintToString(c.extra));
            const size_t before = requestsSoFar();
            const auto run = runWith(transport, c.lines, c.extra);
            EXPECT_EQ(run.exit, 1);
            const auto lines = run.lines();
            EXPECT_EQ(lines.size(), 1u) << run.out;
            if (lines.size() != 1) continue;
            EXPECT_TRUE(lines[0].starts_with("ERROR: code=1008, message=")) << lines[0];
            EXPECT_NE(lines[0].find("Invalid configure item: " + c.refusal), std::string::npos) << lines[0];
            EXPECT_EQ(requestsSoFar(), before) << "a service was sent a request";
        }
    }
}

// What a setting takes at both ends of its range, and numbers with leading zeros, run the
// command: the values are read in decimal and used.
TEST_F(WfsSettingsProgramTest, DecimalValuesWithinTheirRangesRun) {
    const std::vector<std::vector<std::string>> cases = {
        {"fs.tqr.retry.count = 08"},
        {"fs.tqr.async.executor.number = 01024", "fs.tqr.max.connections.per.host = 065536"},
        {"fs.tqr.metrics.dynamic.label.size = 1", "fs.tqr.metrics.file.json.size = 0", "fs.tqr.metrics.level = 0"},
        {"fs.tqr.metrics.dynamic.label.size = 1048576", "fs.tqr.metrics.file.json.size = 1073741824",
         "fs.tqr.metrics.level = 3"},
        {"fs.kvy.blocklet.size.mb = 1", "fs.kvy.list.type = 2", "fs.tqr.signer.version = 4"},
        {"fs.wdo.blocklet.size.mb = 5120", "fs.kvy.list.type = 0", "fs.kvy.signer.version = 2"},
        // Any metrics level but 0, 1 and 2 records every metric, and any listing version but 2
        // is version 1: negative ones and the type's ends too.
        {"fs.tqr.metrics.level = 4", "fs.kvy.list.type = -1"},
        {"fs.tqr.metrics.level = 5", "fs.wdo.metrics.level = 99", "fs.kvy.list.type = -2147483648"},
        {"fs.tqr.metrics.level = -1", "fs.kvy.list.type = 2147483647"},
        {"fs.tqr.metrics.level = 2147483647", "fs.wdo.metrics.level = -2147483648"},
        {"fs.tqr.read.readahead.second.chance.capacity = 0", "fs.tqr.read.readahead.distance.min = 0"},
        {"fs.tqr.read.readahead.second.chance.capacity = 1073741824",
         "fs.tqr.read.readahead.distance.min = 2147483647"},
        // Both spellings, each within its range: the prefixed one is used.
        {"retry.count = 3", "fs.tqr.retry.count = 1", "http.impl = curl"},
        // A retry count of 0 sends each request once, as 1 does, on every transport.
        {"fs.tqr.retry.count = 0"},
        {"fs.tqr.retry.count = 00", "fs.tqr.rpc.client.max.idle = 1", "fs.tqr.client.failover.max.attempts = 0"},
        {"fs.tqr.memory.buffer.size.watermark = 0.25", "fs.kvy.memory.io.buffer.size.max.ratio = 8e-1",
         "fs.tqr.default.blocksize = 512"},
    };
    for (const char* transport : kTransports) {
        for (const auto& lines : cases) {
            SCOPED_TRACE(std::string(transport) + ": " + ::testing::PrintToString(lines));
            const size_t before = requestsSoFar();
            const auto run = runWith(transport, lines);
            EXPECT_EQ(run.exit, 0) << run.out << run.err;
            // The journals see a command that runs: their silence above is the refusal's.
            EXPECT_GT(requestsSoFar(), before);
            EXPECT_EQ(run.lines().size(), 2u) << run.out;
            if (run.lines().empty()) continue;
            EXPECT_EQ(run.lines()[0], "Get info on " + uriOf("/m") + " succeeded.");
        }
    }
}

// A key under the tool's prefixes that names no setting is said in the log as a warning that
// names it as written, and changes nothing; every key that names a setting, in any of its
// forms, is not.
TEST_F(WfsSettingsProgramTest, AKeyThatNamesNoSettingIsWarnedAbout) {
    struct Case {
        std::string key;
        bool unknown;
    };
    const Case cases[] = {
        {"fs.tqr.retry.cuont", true},
        {"fs.kvy.blocklet.size", true},
        {"fs.wdo.metrics.levels", true},
        {"fs.tqr.namespace.ns1.retry.cuont", true},
        {"fs.kvy.bucket.blocks.atomic.rename.timeuot", true},
        // The object store is given its "fs.kvy." and "fs.wdo." keys alone: one of its
        // settings under "fs.tqr." is read by nobody.
        {"fs.tqr.blocklet.size.mb", true},
        {"fs.tqr.list.type", true},
        {"fs.tqr.namespace.ns1.blocklet.size.mb", true},
        {"fs.kvy.blocklet.size.mb", false},
        {"fs.wdo.list.type", false},
        {"fs.kvy.bucket.other.blocklet.size.mb", false},
        {"fs.tqr.retry.count", false},
        {"fs.tqr.getFileInfo.timeout", false},
        {"fs.tqr.namespace.ns1.timeout.millisecond", false},
        {"fs.tqr.namespace.other.ns.retry.count", false},
        {"fs.kvy.bucket.blocks.atomic.rename.timeout", false},
        {"fs.kvy.secret.key", false},
        {"fs.wdo.read.profile.columnar.readahead.distance.min", false},
        {"fs.tqr.data.provider.format", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove_all(configDir() / "logs");
        std::filesystem::create_directories(configDir() / "logs");
        // A value every setting named here takes.
        const bool text = c.key.ends_with("key") || c.key.ends_with("format");
        const auto run = runWith("coro", {c.key + " = " + (text ? "JSON" : "100")});
        EXPECT_EQ(run.exit, 0) << run.out;
        EXPECT_EQ(run.lines().size(), 2u) << run.out;
        const std::string warning = "Unknown configure item: \"" + c.key + "\" names no setting; it is not used.";
        EXPECT_EQ(logged().find(warning) != std::string::npos, c.unknown) << logged();
        EXPECT_EQ(run.out.find("Unknown configure item"), std::string::npos) << run.out;
    }
}

}  // namespace wfs_settings_program_test
