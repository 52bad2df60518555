// Every command of the built program, run to success and to failure at the verbosities an
// operator uses, with credentials in the URI's user info, in the query of the credential
// source's URL and in the configuration: none of them may show up anywhere the run leaves
// text (its log files, the start-up log, metrics and temporary files, standard output and
// standard error), neither as they are nor Base64-, hex- or percent-encoded.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_secrets_never_leave_program_test {

using wfs_tools_testing::ProgramRun;

// The canaries. The configured pair signs the namespace requests (through the credential
// source, which hands out the same pair); the user-info pair is the data bucket's. Both
// secrets hold bytes that percent-encoding changes.
constexpr char kConfKeyId[] = "canary-ak";
constexpr char kConfSecret[] = "CfSecret/4Rt+Yv";
constexpr char kConfToken[] = "CfToken8Hn/Kp+";
constexpr char kUserKeyId[] = "ui-ak";
constexpr char kUserSecret[] = "UiSecret7f3Qx";
constexpr char kUserToken[] = "UiToken9q1Zw";
constexpr char kQueryToken[] = "QyToken2LmWs5";

std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// The forms in which a secret could be written out: itself, percent-encoded, hex in both
// cases, and Base64 at each of the three byte offsets it may start at inside a longer text
// (only the characters that depend on the secret's bytes alone).
std::vector<std::string> formsOf(const std::string& secret) {
    std::vector<std::string> forms{secret};
    std::string percent;
    std::string lowerHex;
    std::string upperHex;
    for (const unsigned char c : secret) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", c);
        lowerHex += hex;
        std::snprintf(hex, sizeof(hex), "%02X", c);
        upperHex += hex;
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            percent.push_back(static_cast<char>(c));
        } else {
            percent += std::string("%") + hex;
        }
    }
    forms.push_back(percent);
    forms.push_back(lowerHex);
    forms.push_back(upperHex);
    for (size_t offset = 0; offset < 3; ++offset) {
        const std::string encoded = base64(std::string(offset, '\0') + secret);
        const size_t first = (8 * offset + 5) / 6;
        const size_t end = 8 * (offset + secret.size()) / 6;
        forms.push_back(encoded.substr(first, end - first));
    }
    return forms;
}

// The line of `text` that holds position `at`, for the failure message.
std::string lineAround(const std::string& text, size_t at) {
    if (at == std::string::npos) return {};
    const auto start = text.rfind('\n', at);
    const auto end = text.find('\n', at);
    const size_t first = start == std::string::npos ? 0 : start + 1;
    return text.substr(first, (end == std::string::npos ? text.size() : end) - first);
}

class WfsSecretsNeverLeaveProgramTest : public wfs_tools_testing::CredentialSourceProgramSuite {
protected:
    // Both services and the credential source as a run starts: `known` says whether the
    // services hold the canary keys as they are, or under other tokens (every request refused).
    void seed(bool known) {
        ASSERT_EQ(namespaceService().request("POST", "/__control/reset").status, 200);
        ASSERT_TRUE(objectStore().reset());
        ASSERT_TRUE(source().reset());
        ASSERT_TRUE(source().configure(std::string(R"({"fixed": {"AccessKeyId": ")") + kConfKeyId +
                                       R"(", "AccessKeySecret": ")" + kConfSecret + R"(", "SecurityToken": ")" +
                                       kConfToken + R"("}})"));
        const std::string conf = known ? kConfToken : "another-token";
        const std::string user = known ? kUserToken : "another-token";
        const std::string keys = std::string("{\"") + kConfKeyId + R"(": {"secret": ")" + kConfSecret +
                                 R"(", "token": ")" + conf + "\"}, \"" + kUserKeyId + R"(": {"secret": ")" +
                                 kUserSecret + R"(", "token": ")" + user + "\"}}";
        ASSERT_EQ(namespaceService().request("POST", "/__control/keys", keys).status, 200);
        ASSERT_EQ(objectStore().request("POST", "/__control/keys", keys).status, 200);
        ASSERT_EQ(objectStore().request("POST", "/__control/buckets", std::string("[\"") + kBucket + "\"]").status,
                  200);
        ASSERT_EQ(namespaceService()
                      .request("POST", "/__control/access",
                               std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kUserKeyId + ":" + kUserSecret +
                                   ":" + kUserToken + "@" + kBucket + "/" + kDataDir + R"(", "dataEndpoint": ")" +
                                   objectStore().endpoint() + R"("}})")
                      .status,
                  200);
        inodes(R"([{"path": "/m", "length": 9, "storagePolicy": 67, "fileId": 500},
                   {"path": "/snap", "isDir": true, "snapshots": ["s1"]},
                   {"path": "/some", "isDir": true},
                   {"path": "/some/dir", "isDir": true},
                   {"path": "/f", "fileId": 16386, "length": 10, "blocks": [{"blockId": 4711, "numBytes": 10}]}])");
        objects(R"([{"key": "data/.tqrdata/4711", "size": 10, "storage_class": "Archive"},
                    {"key": "data/blk/1", "size": 10, "storage_class": "ColdArchive"}])");
        const std::string task = std::string(R"({"bucket": ")") + kBucket +
                                 R"(", "files": [{"key": "data/.tqrdata/.sysinfo/task-queue/HSM/t1/)"
                                 R"(unarchiveCopy_1_errorManifest", "body": "a|blk/1|c|d\n", "repeat": 1, "mtime": )" +
                                 std::to_string(std::time(nullptr) - 3600) + "}]}";
        ASSERT_EQ(objectStore().request("POST", "/__control/files", task).status, 200);
    }

    // The configuration of a run: the canary pair, the credential source with a token in its
    // query, and every place the run may write under this case's directory.
    void writeRunConfig(int verbosity) {
        const auto dir = configDir();
        for (const char* sub : {"logs", "metrics", "tmp"}) {
            std::error_code ignored;
            std::filesystem::remove_all(dir / sub, ignored);
            std::filesystem::create_directories(dir / sub);
        }
        std::ofstream file(dir / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (dir / "logs").string() << "\nlogger.verbose = " << verbosity
             << "\n[client]\n";
        const std::map<std::string, std::string> keys{
            {"accessKeyId", kConfKeyId},
            {"accessKeySecret", kConfSecret},
            {"securityToken", kConfToken},
            {"provider.endpoint", sourceUrl(std::string("?SecurityToken=") + kQueryToken + "&role=fsck")},
            {"second.level.domain.enable", "true"},
            {"region", "cn-test"},
            {"retry.count", "1"},
            {"retry.interval.millisecond", "10"},
            {"tmp.data.cleaner.enable", "false"},
            {"tmp.data.dirs", (dir / "tmp").string() + "/"},
            {"metrics.file.enable", "true"},
            {"metrics.file.dir", (dir / "metrics").string()},
            {"metrics.file.interval.sec", "1"},
            {"data.endpoint", objectStore().endpoint()},
        };
        for (const auto& [key, value] : keys) file << "fs.tqr." << key << " = " << value << "\n";
    }

    // A namespace URI with the user-info canaries.
    static std::string secretUri(const std::string& path) {
        return std::string("tqr://") + kUserKeyId + ":" + kUserSecret + ":" + kUserToken + "@ns1." +
               namespaceService().endpoint() + path;
    }

    // Every text the run left: files under this case's directory (but the configuration it
    // was given) and the start-up log, by name.
    std::map<std::string, std::string> leftTexts() const {
        std::map<std::string, std::string> texts;
        const auto read = [&](const std::filesystem::path& path) {
            std::ifstream in(path, std::ios::binary);
            texts[path.string()] = std::string(std::istreambuf_iterator<char>(in), {});
        };
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir())) {
            if (entry.is_regular_file() && entry.path().filename() != "wiraxfs.cfg") read(entry.path());
        }
        const std::string startup = "wdo_safelog_" + std::to_string(::geteuid()) + "_";
        for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
            if (entry.path().filename().string().rfind(startup, 0) == 0 && entry.is_regular_file()) {
                read(entry.path());
            }
        }
        return texts;
    }

    ProgramRun runWith(const std::vector<std::string>& words) const {
        return wfs_tools_testing::runWiraxfsck(
            words, {{"WIRAXSDK_CONF_DIR", configDir().string()}, {"TMPDIR", (configDir() / "tmp").string()}});
    }
};

TEST_F(WfsSecretsNeverLeaveProgramTest, NoRunOfAnyCommandShowsACredential) {
    const std::vector<std::vector<std::string>> commands = {
        {"-getMigFileInfo", "-path", secretUri("/m")},
        {"-createMigFileInfo", "-path", secretUri("/m"), "-policy", "CLOUD_IA", "-state", "CLOUD_STD"},
        {"-fixMigFileInfo", "-path", secretUri("/m")},
        {"-fixMigStdInfo", "-path", secretUri("/m")},
        {"-clearSnapshot", "-tqrUri", secretUri("/snap")},
        {"-fixStoragePolicy", "-path", secretUri("/f"), "-policy", "CLOUD_IA"},
        {"-restoreFileBlocks", "-tqrUri", secretUri("/f")},
        {"-restoreBlock", "-tqrUri", secretUri("/"), "-block", "data/.tqrdata/4711"},
        {"-restoreBlocks", "-tqrUri", secretUri("/some/dir")},
    };
    std::map<std::string, std::vector<std::string>> secrets;
    for (const char* secret : {kConfSecret, kConfToken, kUserSecret, kUserToken, kQueryToken}) {
        secrets[secret] = formsOf(secret);
    }
    for (const auto& words : commands) {
        for (const bool known : {true, false}) {
            for (const int verbosity : {0, 1, 9}) {
                SCOPED_TRACE(words[0] + (known ? " succeeding" : " refused") + " at verbosity " +
                             std::to_string(verbosity));
                seed(known);
                writeRunConfig(verbosity);
                const auto run = runWith(words);
                EXPECT_EQ(run.exit, known ? 0 : 1) << run.out << run.err;
                auto texts = leftTexts();
                texts["standard output"] = run.out;
                texts["standard error"] = run.err;
                bool logged = false;
                for (const auto& [name, text] : texts) {
                    logged = logged || (name.find("/logs/") != std::string::npos && !text.empty());
                    for (const auto& [secret, forms] : secrets) {
                        for (const auto& form : forms) {
                            const auto at = text.find(form);
                            EXPECT_EQ(at, std::string::npos)
                                << secret << " as " << form << " in " << name << ": " << lineAround(text, at);
                        }
                    }
                }
                EXPECT_TRUE(logged) << "the run wrote no log to search";
            }
        }
    }
}

}  // namespace wfs_secrets_never_leave_program_test
