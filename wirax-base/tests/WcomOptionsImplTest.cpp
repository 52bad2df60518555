/*
 * Tests how configuration is located, parsed, looked up and dumped. A typical test has loadText()
 * write a file into a scratch directory, point the directory variable at it and call loadConfig(),
 * then reads values back through getConfValue() or getConfMap(). A lookup can be answered by an
 * environment variable, by a value set in code, by the loaded file or by the caller's default, and
 * the tests pin down which one wins. Environment variables and the base path are shared by the
 * whole process, so variables are changed through scoped objects and the base path is emptied
 * again by the test that sets it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include "testing/cpp/ScratchDir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "wirax-base/core/WcomOptionsImpl.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

const char* const kConfFile = "wiraxfs.cfg";
const char* const kConfDirVar = "WCOM_TEST_CONF_DIR";

// Lookups take the section as a shared pointer. getConfValue() is given the name with a trailing
// slash, as in "common/", while getConfMap() is given it bare.
std::shared_ptr<std::string> confSection(const char* text) { return std::make_shared<std::string>(text); }

using ConfScratchDir = wirax::testing::ScratchDir;

using ConfEnv = wirax::testing::ScopedEnv;

class WcomOptionsImplTest : public ::testing::Test {
protected:
    // The null value leaves the directory variable unset for the life of the fixture, so a setting
    // inherited from the caller's shell cannot supply a candidate file. NoCandidateIsReported
    // depends on this.
    WcomOptionsImplTest() : unsetDir_(kConfDirVar, nullptr) {
        impl_.setConfFileName(kConfFile);
        impl_.setConfDirEnv(kConfDirVar);
    }

    // Writes the file into the scratch directory and loads it through the variable.
    bool loadText(const std::string& content) {
        dir_.write(kConfFile, content);
        // The variable points at the scratch directory only until this function returns. The
        // loaded tree stays in impl_, but a later loadConfig() needs its own ConfEnv to find the
        // file again.
        ConfEnv env(kConfDirVar, dir_.path().c_str());
        return impl_.loadConfig();
    }

    // Declared first, so it is constructed before and destroyed after the other members, and the
    // variable stays cleared while they exist.
    ConfEnv unsetDir_;
    ConfScratchDir dir_;
    WcomOptionsImpl impl_;
};

TEST_F(WcomOptionsImplTest, NoCandidateIsReported) {
    LogCapture log;
    EXPECT_FALSE(impl_.loadConfig());
    EXPECT_TRUE(
        log.contains("error|Failed to load configure file <null> or from base <null> or from default conf dir"));
    EXPECT_EQ(impl_.getEffectiveConfFile(), nullptr);
}

TEST_F(WcomOptionsImplTest, CandidatePathsFromTheVariable) {
    {
        ConfEnv env(kConfDirVar, "/etc/x");
        EXPECT_EQ(*impl_.getConfFromEnv(), "/etc/x/wiraxfs.cfg");
    }
    {
        ConfEnv env(kConfDirVar, "/etc/x/");
        EXPECT_EQ(*impl_.getConfFromEnv(), "/etc/x/wiraxfs.cfg");
    }
    {
        ConfEnv env(kConfDirVar, "");
        // A variable that is set but empty still yields a candidate, at the root directory. Only
        // an unset variable yields null, as the last check of this test shows.
        EXPECT_EQ(*impl_.getConfFromEnv(), "/wiraxfs.cfg");
    }
    EXPECT_EQ(impl_.getConfFromEnv(), nullptr);
}

TEST_F(WcomOptionsImplTest, FallsThroughMissingAndBrokenFilesToBaseAndDefault) {
    ConfScratchDir base;
    ConfScratchDir fallback;
    // Under the base path the file sits in a conf subdirectory, whereas the default directory
    // holds it directly. The "from" value in each file tells which candidate was loaded.
    const auto basePath = base.write("conf/wiraxfs.cfg", "[common]\nfrom=base\n");
    fallback.write(kConfFile, "[common]\nfrom=default\n");
    impl_.setDefaultConfDir(fallback.path().c_str());

    // This is a static call, so the base path is not tied to impl_ and would carry over to later
    // tests if it were not emptied below.
    WcomUtil::setBasePath(base.path().c_str());
    {
        ConfEnv env(kConfDirVar, dir_.path().c_str());  // directory without the file
        EXPECT_TRUE(impl_.loadConfig());
        EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "from"), "base");
        EXPECT_EQ(*impl_.getEffectiveConfFile(), basePath);
    }
    {
        // A line without an equals sign makes the first candidate fail to parse. The failure is
        // logged and the search goes on to the base file, so the load as a whole still succeeds.
        dir_.write(kConfFile, "[common]\nbroken line\n");
        LogCapture log;
        ConfEnv env(kConfDirVar, dir_.path().c_str());
        EXPECT_TRUE(impl_.loadConfig());
        EXPECT_TRUE(log.contains("Failed to load config file " + dir_.path() + "/wiraxfs.cfg, due to: "));
        EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "from"), "base");
    }
    // An empty base path names no candidate (it would be relative to the working directory).
    WcomUtil::setBasePath("");
    EXPECT_EQ(impl_.getConfFromBase(), nullptr);
    EXPECT_TRUE(impl_.loadConfig());
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "from"), "default");
}

TEST_F(WcomOptionsImplTest, MalformedFilesAreRefusedAndKeepTheOldTree) {
    ASSERT_TRUE(loadText("[common]\na=1\n"));
    // In order: a line without an equals sign, a repeated key, a repeated section, an unclosed
    // section header and an empty key.
    const char* broken[] = {
        "[common]\nno equals sign\n", "[common]\na=1\na=2\n", "[common]\nb=1\n[common]\nc=2\n", "[common\na=1\n",
        "[common]\n=value\n",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_FALSE(loadText(text));
        EXPECT_TRUE(log.contains("Failed to load config file "));
        // The first text holds no "a" at all, so reading 1 after it proves that the earlier tree
        // was kept and not partly overwritten.
        EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "a"), "1");
    }
}

// A name that exists but cannot be read as a regular file is reported, whoever runs the
// test: a FIFO (never waited on: the load runs in a child with a time limit), a directory,
// and, where the user is bound by file modes, a file without read permission.
TEST_F(WcomOptionsImplTest, UnreadableFileIsReported) {
    // plant creates the obstacle at the given path and returns whether that worked. stopsRoot is
    // false where root could read the file anyway, and such a case is skipped for root.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> plant;
        bool stopsRoot;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, true},
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, true},
        {"mode 0",
         [](const std::string& p) {
             std::ofstream(p) << "[common]\na=1\n";
             return ::chmod(p.c_str(), 0) == 0;
         },
         false},
    };
    size_t ran = 0;
    for (const auto& c : cases) {
        if (!c.stopsRoot && ::geteuid() == 0) {
            continue;  // root reads a file whatever its mode
        }
        SCOPED_TRACE(c.name);
        ConfScratchDir dir;
        const std::string path = dir.path() + "/" + kConfFile;
        ASSERT_TRUE(c.plant(path));
        // The child's exit code carries the result: 0 for a load that failed and named the path in
        // the log, 1 for a load that wrongly succeeded, 2 for a failure without that message. The
        // last argument is the time limit, which ends a load stuck on the FIFO.
        const auto run = wcomtest::runInChild(
            dir.path(),
            [&] {
                LogCapture log;
                ConfEnv env(kConfDirVar, dir.path().c_str());
                if (impl_.loadConfig()) return 1;
                return log.contains("Failed to load config file " + path) ? 0 : 2;
            },
            10);
        EXPECT_TRUE(run.exitedWith(0)) << wcomtest::describe(run);
        ++ran;
    }
    // Root skips the mode case and runs two, other users run three. The check keeps the test from
    // passing with nothing run.
    EXPECT_GE(ran, 2u);
}

TEST_F(WcomOptionsImplTest, ADirectoryIsNoConfigurationFile) {
    std::filesystem::create_directories(dir_.path() + "/" + kConfFile);
    ConfEnv env(kConfDirVar, dir_.path().c_str());
    EXPECT_FALSE(impl_.loadConfig());
}

TEST_F(WcomOptionsImplTest, ValuesSetInCodeSurviveReloads) {
    // Set before any file is loaded, so the value has to outlast two loads that each bring their
    // own logger.dir.
    impl_.setConfValue(confSection("common/"), "logger.dir", "/set/in/code");
    ASSERT_TRUE(loadText("[common]\nlogger.dir=/from/file\nlogger.level=4\n"));
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "logger.dir"), "/set/in/code");
    EXPECT_EQ(impl_.getConfValue(confSection("common/"), "logger.level", 0), 4);
    ASSERT_TRUE(loadText("[common]\nlogger.dir=/again\n"));
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "logger.dir"), "/set/in/code");
    // The map view must show the value set in code as well, not the one from the file.
    EXPECT_EQ(impl_.getConfMap(confSection("common"))["logger.dir"], "/set/in/code");
}

TEST_F(WcomOptionsImplTest, EnvironmentWinsOverTheFile) {
    ASSERT_TRUE(loadText("[common]\nlogger.level=3\nlogger.dir=/file\n[client]\nlogger.dir=/client\n"));
    // The variable's name comes from the key alone: "logger.dir" becomes LOGGER_DIR. The section
    // plays no part, so this one variable overrides the key in both common and client.
    ConfEnv dir("LOGGER_DIR", "/env");
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "logger.dir"), "/env");
    EXPECT_EQ(*impl_.getConfValue(confSection("client/"), "logger.dir", "x"), "/env");
    {
        ConfEnv level("LOGGER_LEVEL", "5");
        EXPECT_EQ(impl_.getConfValue(confSection("common/"), "logger.level", 2), 5);
    }
    // An unusable variable does not fall back to the file. The file holds logger.level=3, yet the
    // result is the caller's default of 2, with the failure flag set. Blanks around the number
    // also count as bad here, unlike in a file.
    for (const char* bad : {"abc", "", " 5", "5 "}) {
        SCOPED_TRACE(bad);
        ConfEnv level("LOGGER_LEVEL", bad);
        LogCapture log;
        bool failed = false;
        EXPECT_EQ(impl_.getConfValue(confSection("common/"), "logger.level", 2, &failed), 2);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(
            log.contains("Failed to get config common/logger.level, due to: bad lexical cast: source type "
                         "value could not be interpreted as target"));
    }
    {
        // For a string an empty variable is a valid value, so it beats both the file's "/file" and
        // the default.
        ConfEnv empty("LOGGER_DIR", "");
        EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "logger.dir", "default"), "");
    }
    // Dashes and dots both turn into underscores, so "a-b.c" is looked up as A_B_C.
    ConfEnv dashed("A_B_C", "from-env");
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "a-b.c", "none"), "from-env");
}

TEST_F(WcomOptionsImplTest, TypedValuesFromTheFile) {
    ASSERT_TRUE(
        loadText("[s]\nspaced =   42  \nletter=42a\nhex=0x10\nbig=3000000000\nneg=-7\n"
                 "b1=1\nb0=0\nbt=true\nbf=false\nbT=True\nbyes=yes\nb2=2\n"
                 "d=2.5\ndinf=inf\n"));
    struct IntCase {
        const char* key;
        int32_t expected;
        bool failed;
    };
    // The default is 7, so a 7 with the flag set means the text was refused. A missing key gives 7
    // as well but leaves the flag clear. "big" is refused because 3000000000 exceeds the int32_t
    // maximum of 2147483647.
    const IntCase ints[] = {
        {"spaced", 42, false}, {"letter", 7, true}, {"hex", 7, true},
        {"big", 7, true},      {"neg", -7, false},  {"missing", 7, false},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.key);
        bool failed = false;
        EXPECT_EQ(impl_.getConfValue(confSection("s/"), c.key, int32_t{7}, &failed), c.expected);
        EXPECT_EQ(failed, c.failed);
    }
    // The target type sets the range: the text refused for int32_t fits into int64_t.
    EXPECT_EQ(impl_.getConfValue(confSection("s/"), "big", int64_t{7}), 3000000000LL);

    struct BoolCase {
        const char* key;
        bool expected;
        bool failed;
    };
    // From a file, the accepted spellings shown are 1, 0, true and false in lower case. The
    // refused ones return the default, which is false here, so the flag is what separates them
    // from a real false.
    const BoolCase bools[] = {
        {"b1", true, false}, {"b0", false, false},  {"bt", true, false}, {"bf", false, false},
        {"bT", false, true}, {"byes", false, true}, {"b2", false, true},
    };
    for (const auto& c : bools) {
        SCOPED_TRACE(c.key);
        bool failed = false;
        EXPECT_EQ(impl_.getConfValue(confSection("s/"), c.key, false, &failed), c.expected);
        EXPECT_EQ(failed, c.failed);
    }
    EXPECT_DOUBLE_EQ(impl_.getConfValue(confSection("s/"), "d", 1.0), 2.5);
    bool failed = false;
    // "inf" in a file is refused for a double, though the environment test below accepts "-inf".
    EXPECT_DOUBLE_EQ(impl_.getConfValue(confSection("s/"), "dinf", 1.0, &failed), 1.0);
    EXPECT_TRUE(failed);
}

TEST_F(WcomOptionsImplTest, TypedValuesFromTheEnvironment) {
    ASSERT_TRUE(loadText("[s]\nflag=0\n"));
    struct Case {
        const char* env;
        bool expected;
        bool failed;
    };
    // Booleans from the environment follow other rules than those from a file: a nonzero integer
    // such as -3 is true, and the word "true" is refused.
    for (const Case& c : {Case{"1", true, false}, Case{"-3", true, false}, Case{"+7", true, false},
                          Case{"0", false, false}, Case{"true", false, true}}) {
        SCOPED_TRACE(c.env);
        ConfEnv env("FLAG", c.env);
        bool failed = false;
        EXPECT_EQ(impl_.getConfValue(confSection("s/"), "flag", false, &failed), c.expected);
        EXPECT_EQ(failed, c.failed);
    }
    // Only the flag is checked, since NaN compares unequal even to itself and an equality check on
    // the value could not hold.
    for (const char* good : {"NaN", "-inf", "1e3"}) {
        ConfEnv env("RATIO", good);
        bool failed = false;
        impl_.getConfValue(confSection("s/"), "ratio", 0.5, &failed);
        EXPECT_FALSE(failed) << good;
    }
    // "1e" lacks the digits of its exponent and "2.5+" has a trailing sign. Neither is cut to its
    // valid prefix; the default comes back instead.
    for (const char* bad : {"1e", "2.5+"}) {
        ConfEnv env("RATIO", bad);
        bool failed = false;
        EXPECT_EQ(impl_.getConfValue(confSection("s/"), "ratio", 0.5, &failed), 0.5);
        EXPECT_TRUE(failed) << bad;
    }
}

TEST_F(WcomOptionsImplTest, StringLookUps) {
    ASSERT_TRUE(loadText("top=1\n[common]\nkey=value\nempty=\n"));
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "key"), "value");
    // A key with nothing after the equals sign is present with an empty value, so the default is
    // not used.
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "empty", "d"), "");
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "absent", "d"), "d");
    // A null default passed explicitly gives an empty string, whereas the overload without a
    // default gives a null pointer for a missing key. Callers of that overload must test the
    // pointer before using it.
    EXPECT_EQ(*impl_.getConfValue(confSection("common/"), "absent", nullptr), "");
    EXPECT_EQ(*impl_.getConfValue(nullptr, "key", "d"), "d");
    EXPECT_EQ(impl_.getConfValue(nullptr, "key"), nullptr);
    LogCapture log;
    EXPECT_EQ(impl_.getConfValue(confSection("common/"), "absent"), nullptr);
    EXPECT_TRUE(log.contains("Failed to get config common/absent, due to: No such node (common/absent)"));
}

TEST_F(WcomOptionsImplTest, SectionsAndMaps) {
    ASSERT_TRUE(loadText("top=1\n[common]\nb=2\na=1\n[client]\nx=y\n"));
    // Lists the top-level names in file order. A key written before any section header, such as
    // "top", counts as one of them, which makes three.
    auto sections = impl_.getConfSections();
    ASSERT_EQ(sections->size(), 3u);
    EXPECT_EQ(*(*sections)[0], "top");
    EXPECT_EQ(*(*sections)[1], "common");
    EXPECT_EQ(*(*sections)[2], "client");
    const auto map = impl_.getConfMap(confSection("common"));
    EXPECT_EQ(map, (WcomOptionsImpl::ConfMap{{"a", "1"}, {"b", "2"}}));

    LogCapture log;
    EXPECT_TRUE(impl_.getConfMap(confSection("")).empty());
    EXPECT_TRUE(impl_.getConfMap(nullptr).empty());
    // An empty or null section gives an empty map silently, while a named section that does not
    // exist also logs at info level.
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(impl_.getConfMap(confSection("com.mon")).empty());
    EXPECT_TRUE(log.contains("info|Failed to get config map for section com.mon, due to: "));
}

TEST_F(WcomOptionsImplTest, JsonDumpHidesCredentials) {
    ASSERT_TRUE(
        loadText("[common]\nsts.access.key=AKID\nsts.access.secret=S3CR3T\nlogger.dir=/d\n"
                 "[client]\nfs.kvy.securityToken=TOK\nfs.kvy.endpoint=e\n"));
    const auto json = impl_.dumpToJsonString();
    EXPECT_EQ(json->find("AKID"), std::string::npos);
    EXPECT_EQ(json->find("S3CR3T"), std::string::npos);
    EXPECT_EQ(json->find("TOK"), std::string::npos);
    // The writer escapes the slash, so "/d" appears as "\/d" in the JSON text.
    EXPECT_NE(json->find("\"logger.dir\": \"\\/d\""), std::string::npos) << *json;
    EXPECT_NE(json->find("\"fs.kvy.endpoint\": \"e\""), std::string::npos);
    // A credential keeps its key in the dump, and its value is replaced by six asterisks.
    EXPECT_NE(json->find("\"sts.access.secret\": \"******\""), std::string::npos);
}

TEST_F(WcomOptionsImplTest, BadValuesOfCredentialKeysAreNotEchoed) {
    ASSERT_TRUE(loadText("[s]\nfs.x.accessKeySecret=notanumber\n"));
    LogCapture log;
    bool failed = false;
    // Asking for an int makes the conversion fail, which is the path that logs. The message must
    // not contain the text that could not be converted.
    impl_.getConfValue(confSection("s/"), "fs.x.accessKeySecret", 1, &failed);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(log.contains("notanumber"));
}

}  // namespace
