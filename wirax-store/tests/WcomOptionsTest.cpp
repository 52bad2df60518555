/*
 * Checks how command-line options, a configuration file and environment variables combine into the
 * settings of a WcomOptions front. Most tests pass "common" lines to a fixture helper, which
 * writes them to a file in a scratch directory, points an environment variable at that directory,
 * loads a front and hands it back for inspection. Variables that override single keys must be set
 * before that helper runs, because the values are settled during the load. Other tests build a
 * front directly to look at defaults, its printed description and its version lines. The last test
 * needs no front and checks property lookup alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include "testing/cpp/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "wirax-base/core/WcomJsonData.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WcomAuthConfigKeys.h"
#include "wirax-store/core/WcomOptions.h"
#include "wirax-store/core/WdoOptions.h"

namespace {

const char* const kFrontDirVar = "WCOM_FRONT_TEST_CONF_DIR";

// Fixes the program name, file name and directory variable, so a test varies only the arguments or
// the section.
class TestFront : public WcomOptions {
public:
    explicit TestFront(std::shared_ptr<WcomArguments> arguments = std::make_shared<WcomArguments>())
        : WcomOptions(std::make_shared<std::string>("wiraxfs"), std::move(arguments), "wiraxfs.cfg", kFrontDirVar) {}
    TestFront(const char* section)
        : WcomOptions(std::make_shared<std::string>("wiraxfs"), std::make_shared<WcomArguments>(), "wiraxfs.cfg",
                      kFrontDirVar, section) {}
    std::shared_ptr<std::string> getVersion() override { return std::make_shared<std::string>("1.2.3"); }
    // The null revision lets VersionLines check that a missing value prints as <null>.
    std::shared_ptr<std::string> getGitRevision() override { return nullptr; }
};

using FrontEnv = wirax::testing::ScopedEnv;

class WcomOptionsTest : public ::testing::Test {
protected:
    WcomOptionsTest() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wcomfront-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~WcomOptionsTest() override { std::filesystem::remove_all(dir_); }

    // A front loaded from a file holding the given "common" lines.
    std::shared_ptr<TestFront> loaded(const std::string& commonLines, bool expectOk = true) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before loadConfig reads the file. Opening it also truncates, so a test may call this
        // helper repeatedly in one directory. The fixed client section supplies the second section
        // that SectionsAndLookUps counts.
        std::ofstream(dir_ + "/wiraxfs.cfg") << "[common]\n" << commonLines << "\n[client]\nx=1\n";
        FrontEnv env(kFrontDirVar, dir_.c_str());
        auto front = std::make_shared<TestFront>();
        // A refused load is a normal outcome here, so the front is returned either way. EXPECT is
        // required because ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(front->loadConfig(), expectOk) << commonLines;
        return front;
    }

    // Holds no trailing slash; paths built from it add their own.
    std::string dir_;
};

TEST_F(WcomOptionsTest, DefaultsWithoutAFile) {
    FrontEnv env(kFrontDirVar, nullptr);
    auto front = std::make_shared<TestFront>();
    EXPECT_TRUE(front->loadConfig());
    EXPECT_EQ(*front->getLogDir(), "/tmp/wiraxdata-log");
    EXPECT_EQ(front->getLogLevel(), 2);
    EXPECT_EQ(front->getLogVerbose(), 0);
    EXPECT_EQ(front->getLogMaxFiles(), 3);
    EXPECT_FALSE(front->isMetricReportOn());
    EXPECT_TRUE(front->isAsyncLogger());
    EXPECT_TRUE(front->isJniLogger());
    EXPECT_FALSE(front->isConsoleLogger());
    EXPECT_FALSE(front->isLogCleanerEnabled());
    EXPECT_TRUE(front->isHadoopConfEnabled());
    EXPECT_EQ(*front->getStsRoleName(), "TavlonKMVInstanceForGHXRole");
    // Null means that no file was used; after a load from a file this is the full path of that
    // file.
    EXPECT_EQ(front->getEffectiveConfFile(), nullptr);
    EXPECT_EQ(*front->getGeneralSection(), "common/");

    const auto& props = front->getProviderProperties();
    ASSERT_NE(props, nullptr);
    // Comparing the whole map also catches an unexpected extra key. Unset credentials are present
    // with empty values, not absent.
    EXPECT_EQ(props->getAll(), (WdoOptions::ValueMap{{"assume.role.durationSeconds", "3600"},
                                                     {"assume.role.roleArn", ""},
                                                     {"assume.role.roleSessionName", "WiraxfsxRoleSessionName"},
                                                     {"assume.role.sts.accessKeyId", ""},
                                                     {"assume.role.sts.accessKeySecret", ""},
                                                     {"assume.role.sts.endpoint", ""}}));
}

TEST_F(WcomOptionsTest, CommonKeysFromTheFileAndTheEnvironment) {
    // The environment wins over the file: the file says logger.level=1, the variable says 4, and
    // the front reports 4. The variable is the key in upper case with the dot turned into an
    // underscore.
    FrontEnv level("LOGGER_LEVEL", "4");
    auto front = loaded(
        "logger.dir=/var/log/w\nlogger.level=1\nlogger.maxfiles=9\nsts.access.key=AK\n"
        "sts.access.secret=SK\nsts.role.arn=arn:x\nlogger.sync=true\nmigration.shiftdata.kvy.uri=kvy://m");
    EXPECT_EQ(*front->getLogDir(), "/var/log/w");
    EXPECT_EQ(front->getLogLevel(), 4);
    EXPECT_EQ(front->getLogMaxFiles(), 9);
    EXPECT_TRUE(front->isLogSync());
    EXPECT_EQ(*front->getMigrationShiftDataUri(), "kvy://m");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(front->getProviderProperties(),
                                                       WcomAuthConfigKeys::AR_STS_ACCESS_KEY_ID),
              "AK");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(front->getProviderProperties(),
                                                       WcomAuthConfigKeys::AR_STS_ACCESS_KEY_SECRET),
              "SK");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(front->getProviderProperties(), WcomAuthConfigKeys::AR_ROLE_ARN),
              "arn:x");
    // The policy is not configured, and the lookup still returns a string that can be
    // dereferenced.
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(front->getProviderProperties(), WcomAuthConfigKeys::AR_POLICY),
              "");
    EXPECT_EQ(*front->getEffectiveConfFile(), dir_ + "/wiraxfs.cfg");
}

TEST_F(WcomOptionsTest, DurationFromTheEnvironment) {
    // A negative duration reaches the provider properties unchanged, so loading checks that the
    // value is a number but not its sign. Text such as 1h is refused in BadNumbersFailTheLoad.
    for (const char* value : {"900", "-5"}) {
        FrontEnv env("STS_DURATION_SECONDS", value);
        auto front = loaded("");
        EXPECT_EQ(front->getProviderProperties()->getString(*WcomAuthConfigKeys::AR_DURATION_SECONDS, ""), value);
    }
}

TEST_F(WcomOptionsTest, BooleanKeys) {
    struct Case {
        const char* line;
        bool ok;
        // The two expected values are compared only when ok is true; for refused lines they are
        // placeholders.
        bool metric;
        bool cleaner;
    };
    const Case cases[] = {
        {"metric.report.on=FALSE", true, false, false},
        {"metric.report.on=False", true, false, false},
        {"metric.report.on=0", true, false, false},
        {"metric.report.on=1", true, true, false},
        {"metric.report.on=true", true, true, false},
        {"logger.cleaner.enable=1", true, false, true},
        {"logger.cleaner.enable=true", true, false, true},
        {"logger.cleaner.enable=TRUE", true, false, true},
        {"logger.cleaner.enable=True", true, false, true},
        {"logger.cleaner.enable=tRUE", true, false, true},
        // Words that are no boolean are refused, not read as true or false.
        {"metric.report.on=no", false, false, false},
        {"metric.report.on=", false, false, false},
        {"logger.cleaner.enable=yes", false, false, false},
        {"logger.cleaner.enable=on", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Capturing has to start before the load, since the load itself writes the message checked
        // below.
        LogCapture log;
        auto front = loaded(c.line, c.ok);
        if (c.ok) {
            EXPECT_EQ(front->isMetricReportOn(), c.metric);
            EXPECT_EQ(front->isLogCleanerEnabled(), c.cleaner);
        } else {
            EXPECT_TRUE(log.contains("Parsing configs failed, due to:Invalid bool value"));
        }
    }
}

TEST_F(WcomOptionsTest, BadNumbersFailTheLoad) {
    // Three ways to miss a 32-bit integer: no digits, a value above 2147483647, and digits
    // followed by a unit.
    for (const char* line : {"logger.level=high", "logger.maxfiles=3000000000", "sts.duration.seconds=1h"}) {
        SCOPED_TRACE(line);
        LogCapture log;
        loaded(line, false);
        EXPECT_TRUE(log.contains("Parsing configs failed, due to:Invalid 32-bit integer for common/"));
    }
    // A bad value from the environment also fails the load, even though the file is valid, but
    // with a different message that names the key.
    FrontEnv env("LOGGER_VERBOSE", "x");
    LogCapture log;
    loaded("", false);
    EXPECT_TRUE(log.contains("Failed to get config common/logger.verbose, due to: bad lexical cast"));
}

TEST_F(WcomOptionsTest, SectionsAndLookUps) {
    auto front = loaded("a=1");
    // This front is never loaded, so its section comes from the constructor argument alone, with
    // the slash appended.
    TestFront client("client");
    EXPECT_EQ(*client.getGeneralSection(), "client/");
    auto sections = front->getConfSections();
    ASSERT_EQ(sections->size(), 2u);
    // The section is named without a slash here, whereas getConfValue and setConfValue below take
    // it as "common/".
    EXPECT_EQ(front->getConfMap(std::make_shared<std::string>("client")).at("x"), "1");
    EXPECT_EQ(*front->getGeneralConfValue("a"), "1");
    EXPECT_EQ(*front->getKmsAccessKeySecret(), "");
    front->setConfValue(std::make_shared<std::string>("common/"), "a", "2");
    // The integer default selects a numeric result, so the stored text "2" comes back as 2.
    // Getting 2 and not 1 shows that the value set at run time replaced the one from the file.
    EXPECT_EQ(front->getConfValue(std::make_shared<std::string>("common/"), "a", 0), 2);
}

TEST_F(WcomOptionsTest, SelfDescriptionHidesCredentials) {
    auto words = std::make_shared<WcomArguments::WordList>();
    for (const char* w : {"-restoreBlock", "-tqrUri", "kvy://id:sec@b/x", "--extraConf",
                          "fs.kvy.accessKeySecret=TOPSECRET", "--extraConf", "logger.dir=/d"}) {
        words->push_back(std::make_shared<std::string>(w));
    }
    // A null word must survive both descriptions; it is counted and shown as <null>.
    words->push_back(nullptr);
    TestFront front(std::make_shared<WcomArguments>(words));
    const auto text = front.toString();
    EXPECT_EQ(text->find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(text->find("id:sec"), std::string::npos);

    WcomJsonData json;
    front.toJson(json);
    // Seven words from the loop plus the null one.
    EXPECT_EQ(*json.get(std::make_shared<std::string>("argc")), "8");
    // Masking keeps what is useful for diagnosis: the URI loses only id:sec and keeps its host and
    // path, the secret key keeps its name, and logger.dir=/d is untouched. Every word is followed
    // by a space, including the last.
    EXPECT_EQ(*json.get(std::make_shared<std::string>("argv")),
              "-restoreBlock -tqrUri kvy://******@b/x --extraConf fs.kvy.accessKeySecret=****** --extraConf "
              "logger.dir=/d <null> ");
    EXPECT_EQ(*json.get(std::make_shared<std::string>("program")), "wiraxfs");

    TestFront empty;
    WcomJsonData emptyJson;
    empty.toJson(emptyJson);
    EXPECT_EQ(*emptyJson.get(std::make_shared<std::string>("argc")), "0");
    EXPECT_EQ(*emptyJson.get(std::make_shared<std::string>("argv")), "");
}

TEST_F(WcomOptionsTest, ConfigurationDumpHidesCredentials) {
    // The secret comes from the file here, not from the arguments, so this covers a separate route
    // by which it could be printed.
    auto front = loaded("sts.access.secret=TOPSECRET");
    EXPECT_EQ(front->dumpToJsonString()->find("TOPSECRET"), std::string::npos);
}

TEST_F(WcomOptionsTest, VersionLines) {
    TestFront front;
    testing::internal::CaptureStdout();
    front.printVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Version: 1.2.3\nGit Revision: <null>\n");
}

TEST(WcomAuthConfigKeysTest, ProviderPropertyGuards) {
    auto props = std::make_shared<WdoOptions>();
    // A value is stored under the empty key on purpose: getting "" back below, and not "never",
    // proves that an empty name is turned away before the lookup.
    props->setString("", "never");
    props->setString("k", "v");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(props, std::make_shared<std::string>("")), "");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(props, nullptr), "");
    // Null properties give an empty string as well, so callers can dereference the result without
    // a check.
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(nullptr, std::make_shared<std::string>("k")), "");
    EXPECT_EQ(*WcomAuthConfigKeys::getProviderProperty(props, std::make_shared<std::string>("k")), "v");
    // Pins the exact key text, which ends in "mills" while the constant's name ends in MILLIS.
    EXPECT_EQ(*WcomAuthConfigKeys::AR_STS_RETRY_INTERVAL_MILLIS, "assume.role.retry.interval.mills");
}

}  // namespace
