// The built program with metrics files in every layout they have (the single file named by
// the mapping file, the single file named after the process id, the rolling files of a
// process-id folder) at the highest level: a command that succeeds exits 0 however its
// last dump is written, and every file it leaves holds whole, readable lines only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testing/cpp/MetricParsers.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_metrics_at_exit_program_test {

namespace fs = std::filesystem;

class WfsMetricsAtExitProgramTest : public wfs_tools_testing::FsckProgramSuite {
protected:
    // The metrics files under `dir`, by path relative to it (token locks and temporary files
    // are not files a reader reads).
    static std::vector<std::string> metricsFiles(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && !name.starts_with(".") && name.ends_with(".metrics")) {
                out.push_back(fs::relative(e.path(), dir).string());
            }
        }
        return out;
    }
};

TEST_F(WfsMetricsAtExitProgramTest, ACommandThatSucceedsExitsZeroAndLeavesWholeLinesInEveryLayout) {
    inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500}])");
    struct Case {
        const char* layout;
        std::string mapping;  // the mapping file's text; empty: none
        bool pidEnable;
        bool pidAppend;
        std::string where;  // the files' relative paths, as a pattern
    };
    const Case cases[] = {
        {"the single file the mapping file names", "server/svc/comp/wiraxfsck\n", false, false, R"(svc/comp\.metrics)"},
        {"the single file named after the process id", "server/svc/comp/no-such-program\n", true, false,
         R"(\d+\.metrics)"},
        {"the rolling files of a process-id folder", "", true, true, R"(\d+/wiraxsdk_\d{8}_\d{6}_\d+_\d+\.metrics)"},
    };
    // The default interval (only the last dump, at exit, is written) and one of a second, on
    // every transport.
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const char* interval : {"15", "1"}) {
            for (const auto& c : cases) {
                // A fault at exit may show in some runs only.
                for (int round = 0; round < 3; ++round) {
                    SCOPED_TRACE(std::string(c.layout) + ", interval " + interval + ", " + transport + ", round " +
                                 std::to_string(round));
                    const fs::path metrics = configDir() / "metrics";
                    const fs::path conf = configDir() / "metrics-conf";
                    fs::remove_all(metrics);
                    fs::remove_all(conf);
                    fs::create_directories(metrics);
                    fs::create_directories(conf);
                    if (!c.mapping.empty()) std::ofstream(conf / "process-mapping.txt") << c.mapping;
                    writeConfig({{"metrics.level", "3"},
                                 {"metrics.file.enable", "true"},
                                 {"metrics.file.interval.sec", interval},
                                 {"metrics.file.pid.enable", c.pidEnable ? "true" : "false"},
                                 {"metrics.file.pid.append.enable", c.pidAppend ? "true" : "false"},
                                 {"metrics.file.dir", metrics.string()},
                                 {"metrics.file.conf.dir", conf.string()},
                                 {"http.impl", transport}});

                    const auto run = this->run({"-getMigFileInfo", "-path", uriOf("/m")});
                    EXPECT_EQ(run.exit, 0) << run.out << run.err;
                    const auto lines = run.lines();
                    ASSERT_EQ(lines.size(), 2u) << run.out;
                    EXPECT_EQ(lines[0], "Get info on " + uriOf("/m") + " succeeded.");
                    EXPECT_EQ(run.err.find("signal"), std::string::npos) << run.err;

                    const auto files = metricsFiles(metrics);
                    ASSERT_FALSE(files.empty()) << "no metrics file written";
                    for (const auto& file : files) {
                        EXPECT_TRUE(std::regex_match(file, std::regex(c.where))) << file;
                        std::ifstream in(metrics / file, std::ios::binary);
                        const std::string text(std::istreambuf_iterator<char>(in), {});
                        ASSERT_FALSE(text.empty()) << file;
                        EXPECT_EQ(text.back(), '\n') << file;
                        std::istringstream each(text);
                        for (std::string line; std::getline(each, line);) {
                            EXPECT_NO_THROW(metric_test::JsonReader::parse(metric_test::metricsLineText(line)))
                                << file << ": " << line;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace wfs_metrics_at_exit_program_test
