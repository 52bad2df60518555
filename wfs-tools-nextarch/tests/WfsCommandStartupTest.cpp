// A command's start-up: the store configuration from the file and "--extraConf", the
// per-bucket overrides, the real URI under root policies, and the command's store, created
// end to end against the namespace service emulator.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"

namespace wfs_command_startup_test {

using wfs_tools_testing::text;

// The least a concrete command needs: empty option and parameter lists and a doRun that succeeds
// at once. Tests never run it; they call the start-up steps inherited from WfsCommandBase
// directly, after feeding it words through withExtraConf or root policies through policy.
class StartCommand : public WfsCommandBase {
public:
    StartCommand() : WfsCommandBase(-1) {}
    std::shared_ptr<WordList> getOptions() override { return makeWordList({}); }
    std::shared_ptr<WordList> getParams() override { return makeWordList({}); }
    std::shared_ptr<WfsStatus> doRun() override { return WfsStatus::OK(); }

    // Builds the word list as a shell would deliver it, repeating the option for each pair:
    // {"a=1", "b=2"} becomes "--extraConf", "a=1", "--extraConf", "b=2". The order of the pairs is
    // kept, which matters where two of them name the same setting.
    void withExtraConf(std::initializer_list<const char*> pairs) {
        auto words = std::make_shared<WordList>();
        for (const char* pair : pairs) {
            words->push_back(text("--extraConf"));
            words->push_back(text(pair));
        }
        // A fatal assertion needs a function returning void, and it leaves only this helper. The
        // calling test goes on after a failed parse, though it is already marked as failed.
        ASSERT_TRUE(parse(words)->ok());
    }
    // Fills the base's policy map directly instead of going through configuration keys. The flag
    // is set along with the entry, so a command on which this was not called, such as `none` in
    // LongestPolicyWins, has policies neither enabled nor listed.
    void policy(const std::string& key, const std::string& root) {
        rootPoliciesEnabled = true;
        rootPolicyMap.emplace(key, root);
    }
};

// Each call returns a fresh configuration holding just the given values, so no case sees keys
// copied by an earlier one.
std::shared_ptr<WfsStoreConfig> configOf(const std::map<std::string, std::string>& values) {
    auto config = std::make_shared<WfsStoreConfig>();
    for (const auto& [key, value] : values) {
        config->setString(key, value);
    }
    return config;
}

TEST(WfsCommandUpdateConf, BucketKeysReachTheSchemeKeys) {
    struct Case {
        const char* name;
        const char* uri;
        std::map<std::string, std::string> given;
        std::map<std::string, std::string> expected;  // "<unset>" for a key that must stay absent
    };
    // The first case guards against mixed credentials: b1 brings its own id and secret but no
    // token, so the scheme token already present must become empty, or the new pair would be used
    // with another account's token. In the tqr case the bucket is the first label of the host, ns9
    // out of ns9.host:9000, and a kvy-style key name is not copied.
    const std::vector<Case> cases = {
        {"kvy pair without a token empties the scheme token",
         "kvy://b1/dir",
         {{"fs.kvy.bucket.b1.accessKeyId", "ak1"},
          {"fs.kvy.bucket.b1.accessKeySecret", "sk1"},
          {"fs.kvy.securityToken", "other-account-token"},
          {"fs.kvy.bucket.b1.endpoint", "b1.example"}},
         {{"fs.kvy.accessKeyId", "ak1"},
          {"fs.kvy.accessKeySecret", "sk1"},
          {"fs.kvy.securityToken", ""},
          {"fs.kvy.endpoint", "b1.example"}}},
        {"kvy token without a secret is not copied",
         "kvy://b1/",
         {{"fs.kvy.bucket.b1.securityToken", "t1"}, {"fs.kvy.bucket.b1.provider.format", "json"}},
         {{"fs.kvy.securityToken", "<unset>"}, {"fs.kvy.provider.format", "json"}}},
        {"other schemes use their own key names",
         "tqr://ns9.host:9000/a",
         {{"fs.tqr.bucket.ns9.access.key", "a9"},
          {"fs.tqr.bucket.ns9.secret.key", "s9"},
          {"fs.tqr.bucket.ns9.session.token", "t9"},
          {"fs.tqr.bucket.ns9.accessKeyId", "kvy-only"}},
         {{"fs.tqr.access.key", "a9"},
          {"fs.tqr.secret.key", "s9"},
          {"fs.tqr.session.token", "t9"},
          {"fs.tqr.accessKeyId", "<unset>"}}},
        {"another bucket's keys stay where they are",
         "kvy://b2/",
         {{"fs.kvy.bucket.b1.accessKeyId", "ak1"}},
         {{"fs.kvy.accessKeyId", "<unset>"}}},
    };
    for (const auto& c : cases) {
        StartCommand command;
        auto config = configOf(c.given);
        ASSERT_TRUE(command.updateConf(config, text(c.uri))->ok()) << c.name;
        for (const auto& [key, value] : c.expected) {
            // Absent and empty are different results here: the first case expects a token that is
            // present but empty, so the marker cannot be the empty string.
            if (value == "<unset>") {
                EXPECT_FALSE(config->contains(key)) << c.name << ": " << key;
            } else {
                // The marker doubles as the default value, so a missing key cannot pass for one
                // that holds an empty string.
                EXPECT_EQ(config->getString(key, "<unset>"), value) << c.name << ": " << key;
            }
        }
    }
}

// The URI has user info but no host after the '@'. The error has to say that the URI is invalid
// without repeating the password, both in the message and in the longer toString form.
TEST(WfsCommandUpdateConf, InvalidUriFailsWithoutShowingItsUserInfo) {
    StartCommand command;
    auto config = configOf({});
    auto status = command.updateConf(config, text("kvy://id:topsecret@"));
    EXPECT_EQ(status->getCode(), WfsCode::InvalidPath);
    // rfind with position 0 can match only at the start, so this is a prefix check; the rest of
    // the message is left open.
    EXPECT_EQ(status->getMessage().rfind("uri invalid, uri: ", 0), 0u) << status->getMessage();
    EXPECT_EQ(status->toString().find("topsecret"), std::string::npos) << status->toString();
}

// The scheme decides: hdfs, s3 and a path without any scheme are refused with the same code and
// message.
TEST(WfsCommandCreateRealSystem, OnlyBucketsOfTheServiceGetAStore) {
    StartCommand command;
    auto config = configOf({});
    std::shared_ptr<WfsStoreSystem> store;
    // One configuration and one store reference serve all the URIs, so the two checks after the
    // loop cover every refusal.
    for (const char* uri : {"hdfs://nn/dir", "/plain/path", "s3://bucket/"}) {
        auto status = command.createRealSystem(text(uri), config, store);
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument) << uri;
        EXPECT_EQ(status->getMessage(), "The real path must point to an KVY-HDFS bucket");
    }
    EXPECT_FALSE(store);
    EXPECT_TRUE(config->getAll().empty()) << "refused before any override is copied";
}

// Policies match by whole path components, and the longest matching key wins. "/a/b/c" fits "",
// "/a" and "/a/b" and gets "/a/b", while "/a/bc" gets only "/a" because "bc" is a different
// component from "b". The empty key catches the absolute paths that no longer key covers, such as
// "/z/q".
TEST(WfsCommandRootPolicies, LongestPolicyWins) {
    StartCommand command;
    command.policy("/a", "kvy://root-a");
    command.policy("/a/b", "kvy://root-ab");
    command.policy("", "kvy://root-all");
    const std::map<std::string, std::string> matches = {
        {"/a/b/c", "/a/b"}, {"/a/bc", "/a"}, {"/a", "/a"}, {"/z/q", ""}, {"/a/b", "/a/b"}};
    for (const auto& [path, key] : matches) {
        auto found = command.findMatchingRootPolicy(text(path));
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(*found, key) << path;
    }
    EXPECT_FALSE(command.findMatchingRootPolicy(text("relative"))) << "the root policy covers absolute paths only";

    auto path = text("/a/b/c");
    // The matched key is cut from the path and the rest appended to the policy's root: "/a/b/c"
    // minus "/a/b" leaves "/c". When path and key are equal, as in the next check, nothing is left
    // and the root comes back without a trailing slash.
    EXPECT_EQ(*command.getRealPath(path), "kvy://root-ab/c");
    path = text("/a/b");
    EXPECT_EQ(*command.getRealPath(path), "kvy://root-ab");

    // Without policies there is no real path at all: the result is null, not the input path, so
    // callers must test it before dereferencing.
    StartCommand none;
    path = text("/a");
    EXPECT_FALSE(none.getRealPath(path));
    // A null policy matches a null path but not a real one.
    EXPECT_TRUE(WfsCommandBase::rootPolicyMatches(nullptr, nullptr));
    EXPECT_FALSE(WfsCommandBase::rootPolicyMatches(text("/a"), nullptr));
}

TEST(WfsCommandRootPolicies, UriUnderAPolicyBecomesItsBucketRoot) {
    StartCommand command;
    command.policy("/data", "kvy://bucket-d");
    auto config = configOf({});
    std::shared_ptr<std::string> real;
    ASSERT_TRUE(command.InitRealUri(config, text("/data/x/y"), real)->ok());
    EXPECT_EQ(*real, "kvy://bucket-d/");
    ASSERT_TRUE(command.InitRealUri(config, text("kvy://other/x"), real)->ok());
    EXPECT_EQ(*real, "kvy://other/x");
    EXPECT_EQ(command.InitRealUri(config, text(""), real)->getMessage(), "Init uri is empty.");
    // This text contains "://" but has no scheme, so it is refused. The check below looks for
    // ":pw@" to make sure the user info is not echoed.
    auto bad = command.InitRealUri(config, text("://id:pw@nothing"), real);
    EXPECT_EQ(bad->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(bad->toString().find(":pw@"), std::string::npos) << bad->toString();
}

TEST(WfsCommandRootPolicies, DiscoveryRootsMustBeBucketRoots) {
    struct Case {
        const char* discovery;
        WfsCode code;
        const char* message;
    };
    const Case cases[] = {
        {"kvy://bucket/dir", WfsCode::InvalidPath, "Should set bucket root in fs.accessPolicies.discovery"},
        {"://broken, kvy://good/", WfsCode::NotImplemented,
         "Should set KVY-HDFS bucket root in fs.accessPolicies.discovery"},
    };
    for (const auto& c : cases) {
        StartCommand command;
        auto config = configOf({{"fs.accessPolicies.discovery", c.discovery}});
        std::shared_ptr<std::string> real;
        auto status = command.InitRealUri(config, text("/x"), real);
        EXPECT_EQ(status->getCode(), c.code) << c.discovery;
        EXPECT_EQ(status->getMessage().rfind(c.message, 0), 0u) << status->getMessage();
        EXPECT_FALSE(real);
    }
}

// initFileSystem against the emulator, with a configuration file of its own.
class WfsCommandStartupTest : public wfs_tools_testing::NamespaceSuite {
protected:
    // Writes the configuration before pointing the environment variable at its directory. The
    // store keys come from the suite, so they are read after its own SetUp has run.
    void SetUp() override {
        NamespaceSuite::SetUp();
        // The process id keeps test processes that run side by side out of each other's directory.
        dir_ = std::filesystem::temp_directory_path() / ("wfs-startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "logs");
        std::ofstream file(dir_ / "wiraxfs.cfg");
        file << "[common]\nlogger.dir = " << (dir_ / "logs").string() << "\n[client]\nclient.tag = from-file\n";
        for (const auto& [key, value] : wfs_tools_testing::storeKeys()) {
            file << "fs.tqr." << key << " = " << value << "\n";
        }
        // Closing flushes the buffered text; a command started before that could read an
        // incomplete file.
        file.close();
        setenv("WIRAXSDK_CONF_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // Later tests in this process must not be sent to a directory that is about to be removed.
        unsetenv("WIRAXSDK_CONF_DIR");
        // The overload with an error code does not throw for file-system errors, so a failed
        // clean-up does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Holds wiraxfs.cfg and the logs directory; ExtraConfWinsOverTheFileInEitherSpelling rewrites
    // the file in here for each of its cases.
    std::filesystem::path dir_;
};

// The key id below is given only in the file and the tag in both places, so the two checks
// together show that the command line overrides single keys and does not replace the file.
TEST_F(WfsCommandStartupTest, CommandGetsAStoreOnItsUriWithExtraConfWinningOverTheFile) {
    StartCommand command;
    command.withExtraConf({"client.tag=from-command-line"});
    std::shared_ptr<WfsStoreSystem> store;
    auto status = command.initFileSystem(text(rootUri() + "d"), store);
    ASSERT_TRUE(status->ok()) << status->toString();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isInitialized());
    auto config = store->getWfsStoreContext()->getConfig();
    EXPECT_EQ(config->getString("client.tag", ""), "from-command-line");
    EXPECT_EQ(config->getString("fs.tqr.accessKeyId", ""), "test-ak");

    // A second command in the same process builds its own configuration and store.
    StartCommand second;
    std::shared_ptr<WfsStoreSystem> secondStore;
    ASSERT_TRUE(second.initFileSystem(text(rootUri()), secondStore)->ok());
    EXPECT_NE(secondStore, store);
    // The second command got no --extraConf; seeing the file's value proves that the first
    // command's override did not stay behind in process-wide state.
    EXPECT_EQ(secondStore->getWfsStoreContext()->getConfig()->getString("client.tag", ""), "from-file");
}

// A key has two spellings, with and without "fs.tqr."; whichever one --extraConf gives wins
// over whichever one the file holds, and of two spellings on the command line the first wins.
TEST_F(WfsCommandStartupTest, ExtraConfWinsOverTheFileInEitherSpelling) {
    struct Case {
        const char* fileKey;
        std::vector<const char*> pairs;
        const char* expected;
    };
    // Each row puts "from-file" under one spelling and then gives the pairs in order. In the fifth
    // row both spellings appear on the command line and "first" wins, although "second" is spelled
    // exactly as in the file. The last row is the control: an unrelated pair leaves the file's
    // value in force.
    const Case cases[] = {
        {"client.tag", {"client.tag=cli"}, "cli"},
        {"client.tag", {"fs.tqr.client.tag=cli"}, "cli"},
        {"fs.tqr.client.tag", {"client.tag=cli"}, "cli"},
        {"fs.tqr.client.tag", {"fs.tqr.client.tag=cli"}, "cli"},
        {"fs.tqr.client.tag", {"client.tag=first", "fs.tqr.client.tag=second"}, "first"},
        {"client.tag", {"fs.tqr.client.tag=first", "client.tag=second"}, "first"},
        {"fs.tqr.client.tag", {"other.name=x"}, "from-file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fileKey) + " <- " + c.pairs.front());
        {
            // Opening truncates the file from SetUp or the previous case, so the setting stands
            // there in one spelling only. The inner block ends the stream's life, and so flushes
            // it, before the command reads the file.
            std::ofstream file(dir_ / "wiraxfs.cfg");
            file << "[common]\nlogger.dir = " << (dir_ / "logs").string() << "\n[client]\n"
                 << c.fileKey << " = from-file\n";
            for (const auto& [key, value] : wfs_tools_testing::storeKeys()) {
                file << "fs.tqr." << key << " = " << value << "\n";
            }
        }
        StartCommand command;
        // The words are built by hand because withExtraConf takes an initializer list, which
        // cannot be made from a vector at run time.
        auto words = std::make_shared<WfsCommandBase::WordList>();
        for (const char* pair : c.pairs) {
            words->push_back(text("--extraConf"));
            words->push_back(text(pair));
        }
        ASSERT_TRUE(command.parse(words)->ok());
        std::shared_ptr<WfsStoreSystem> store;
        auto status = command.initFileSystem(text(rootUri()), store);
        ASSERT_TRUE(status->ok()) << status->toString();
        auto config = store->getWfsStoreContext()->getConfig();
        // The setting is read back in the short spelling in every case, including those where only
        // the long one was given.
        EXPECT_EQ(config->getString("client.tag", ""), c.expected);
    }
}

// The refusal covers a scheme-wide key as well as a bucket's own key. The pairs still pass parse;
// it is initFileSystem that turns them down, naming the configuration file as the place for them
// and leaving the value out of the error.
TEST_F(WfsCommandStartupTest, SecretKeysAreRefusedOnTheCommandLine) {
    for (const char* pair : {"fs.tqr.accessKeySecret=leaked-value", "fs.kvy.bucket.b.securityToken=leaked-value"}) {
        StartCommand command;
        command.withExtraConf({pair});
        std::shared_ptr<WfsStoreSystem> store;
        auto status = command.initFileSystem(text(rootUri()), store);
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument) << pair;
        EXPECT_NE(status->getMessage().find("wiraxfs.cfg"), std::string::npos) << status->getMessage();
        // The client keys are read from the file alone: an environment variable would be ignored.
        EXPECT_EQ(status->getMessage().find("environment"), std::string::npos) << status->getMessage();
        EXPECT_EQ(status->toString().find("leaked-value"), std::string::npos) << status->toString();
        EXPECT_FALSE(store);
    }
}

// The reference is filled only on success, so a caller that overlooks the status finds a null
// store and not a half-started one.
TEST_F(WfsCommandStartupTest, StoreThatCannotStartLeavesTheReferenceEmpty) {
    StartCommand command;
    std::shared_ptr<WfsStoreSystem> store;
    // No namespace service listens on port 1.
    auto status = command.initFileSystem(text("tqr://ns1.127.0.0.1:1/"), store);
    EXPECT_FALSE(status->ok());
    EXPECT_FALSE(store);
}

}  // namespace wfs_command_startup_test
