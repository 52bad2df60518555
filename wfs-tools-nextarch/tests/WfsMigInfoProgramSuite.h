#pragma once

// End-to-end cases of the built program against both emulators: the namespace service and
// the object store start once for the suite and are reset before each case; each case gets
// a configuration directory of its own (WIRAXSDK_CONF_DIR) whose "wiraxfs.cfg" points the
// tool at them. runProgram() runs the binary and collects its standard output.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"

namespace wfs_mig_info_testing {

struct ProgramRun {
    int exit = -1;
    std::string out;
};

// Runs the tool with the words after its name; standard output is collected, standard error
// and the environment are the test's own.
inline ProgramRun runProgram(const std::vector<std::string>& words, const char* argv0 = WIRAXFSCK_BINARY) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> all{argv0};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& w : all) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(WIRAXFSCK_BINARY, argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    ProgramRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
        run.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string errorLine(int code, const std::string& text) {
    return "ERROR: code=" + std::to_string(code) + ", message=" + text;
}

inline constexpr char kObjectStoreScript[] = "object_store.py";

class MigInfoProgramSuite : public wfs_tools_testing::NamespaceSuite {
protected:
    static void SetUpTestSuite() {
        wfs_tools_testing::NamespaceSuite::SetUpTestSuite();
        objects_ = std::make_unique<wirax::testing::EmulatorProcess>(kObjectStoreScript);
        objectsStartError_ = objects_->start();
    }
    static void TearDownTestSuite() {
        objects_.reset();
        wfs_tools_testing::NamespaceSuite::TearDownTestSuite();
    }

    void SetUp() override {
        wfs_tools_testing::NamespaceSuite::SetUp();
        ASSERT_TRUE(objectsStartError_.empty()) << "object store did not start: " << objectsStartError_;
        ASSERT_TRUE(objects_->reset());
        ASSERT_EQ(objects_->request("POST", "/__control/reset").status, 200);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/access",
                               R"({"accessInfo": {"dataUri": "kvy://test-bucket/data", "uid": "u-7"}})")
                      .status,
                  200);
        dir_ = std::filesystem::temp_directory_path() /
               ("wfs-fsck-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "logs");
        writeConfig({});
        ::setenv("WIRAXSDK_CONF_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("WIRAXSDK_CONF_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The configuration file: the namespace store's keys, the object store's endpoint and
    // keys for the data bucket, then `extra` ("key" = "value" lines of the client section).
    void writeConfig(const std::map<std::string, std::string>& extra) {
        std::ofstream file(dir_ / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (dir_ / "logs").string() << "\n[client]\n";
        for (const auto& [key, value] : wfs_tools_testing::storeKeys()) file << "fs.tqr." << key << " = " << value << "\n";
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"endpoint", objects_->endpoint()},
                 {"accessKeyId", "test-ak"},
                 {"accessKeySecret", "test-sk"},
                 {"second.level.domain.enable", "true"},
                 {"retry.count", "1"},
                 {"retry.interval.millisecond", "10"},
                 {"tmp.data.cleaner.enable", "false"}})
            file << "fs.kvy." << key << " = " << value << "\n";
        for (const auto& [key, value] : extra) file << key << " = " << value << "\n";
    }

    // A path of the emulator's namespace as the tool takes it.
    static std::string uri(const std::string& path) { return "tqr://ns1." + emulator().endpoint() + path; }

    static wirax::testing::EmulatorProcess& objectStore() { return *objects_; }

    static rapidjson::Document namespaceState() {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        return doc;
    }
    // An integer field of an inode (0 when it has none), or -999 when there is no such inode.
    static int64_t inodeInt(const std::string& path, const char* field) {
        auto doc = namespaceState();
        for (const auto& inode : doc["inodes"].GetArray()) {
            if (path == inode["path"].GetString()) return inode.HasMember(field) ? inode[field].GetInt64() : 0;
        }
        return -999;
    }

    std::filesystem::path dir_;

private:
    static inline std::unique_ptr<wirax::testing::EmulatorProcess> objects_;
    static inline std::string objectsStartError_;
};

}  // namespace wfs_mig_info_testing
