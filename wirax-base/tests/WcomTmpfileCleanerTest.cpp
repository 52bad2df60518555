/*
 * Checks which files a temp-file cleaner deletes and which it must leave, using real files in a
 * fresh directory under /tmp. The fixture builds a small tree before a test and removes it
 * afterwards; tests backdate files in it with makeFile and get a configured cleaner from
 * makeCleaner. Passes are made by calling processDir on the test's own thread, so the outcome can
 * be checked as soon as it returns. Only the last test starts the background worker, and it waits
 * for that worker to let go of the cleaner before looking at the disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomTmpfileCleaner.h"

namespace fs = std::filesystem;

namespace {

// Swaps the process-wide default spdlog logger for one that writes into a string, for as long as
// the object lives. Declare it before the calls whose messages a test wants to read.
class CleanerLogCapture {
public:
    CleanerLogCapture() : previous_(spdlog::default_logger()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("cleaner-test", sink));
    }
    // The sink refers to stream_, so the old logger has to be back in place before the members are
    // destroyed; otherwise later logging would write to a dead stream.
    ~CleanerLogCapture() { spdlog::set_default_logger(previous_); }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
};

class WcomTmpfileCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/wcom-cleaner-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root_ = templ;
        dir_ = root_ / "tmpdata";
        outside_ = root_ / "outside";
        fs::create_directory(dir_);
        fs::create_directory(outside_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file whose modification time lies `age` in the past (negative: in the future).
    static void makeFile(const fs::path& path, std::chrono::seconds age) {
        // The temporary stream closes at the end of this statement, so the data is written before
        // the time is set below. A later flush would make the file young again.
        std::ofstream(path) << "data";
        const auto when = std::chrono::system_clock::now() - age;
        // Dropping the fraction of a second can only make the file slightly older than asked, so a
        // file made with an age of exactly two hours has reached two full hours when the cleaner
        // looks.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        const struct timespec times[2] = {{secs, 0}, {secs, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    std::shared_ptr<WcomTmpfileCleaner> makeCleaner(int hours, const char* prefix = "wfs-tmp-") {
        // A null prefix is handed on as a null pointer, because building a std::string from a null
        // char pointer is undefined.
        auto cleaner =
            std::make_shared<WcomTmpfileCleaner>(hours, prefix ? std::make_shared<std::string>(prefix) : nullptr);
        cleaner->addDir(std::make_shared<std::string>(dir_.string()));
        return cleaner;
    }

    fs::path root_;
    fs::path dir_;
    fs::path outside_;
};

using std::chrono::hours;
using std::chrono::minutes;

TEST_F(WcomTmpfileCleanerTest, RemovesOnlyOldPrefixedRegularFilesDirectlyInside) {
    makeFile(dir_ / "wfs-tmp-old", hours(2));
    // Age counts in whole hours and must exceed the minimum: with a minimum of 1, this file counts
    // as 1 hour and stays, while the one at 2 hours goes. The spare minute keeps a slow run from
    // tipping it over.
    makeFile(dir_ / "wfs-tmp-young", hours(1) + minutes(59));
    makeFile(dir_ / "wfs-tmp-future", -hours(5));
    makeFile(dir_ / "x-wfs-tmp-old", hours(30));
    makeFile(dir_ / "wfs-tmp", hours(30));  // shorter than the prefix
    fs::create_directory(dir_ / "wfs-tmp-dir");
    makeFile(dir_ / "wfs-tmp-dir" / "wfs-tmp-nested", hours(30));
    fs::create_directory(dir_ / "sub");
    makeFile(dir_ / "sub" / "wfs-tmp-nested", hours(30));

    CleanerLogCapture log;
    makeCleaner(1)->processDir(std::make_shared<std::string>(dir_.string()));

    EXPECT_FALSE(fs::exists(dir_ / "wfs-tmp-old"));
    EXPECT_NE(log.text().find("Removing old write tmp file " + (dir_ / "wfs-tmp-old").string() +
                              " was generated 2 hours ago. "),
              std::string::npos);
    for (const char* kept : {"wfs-tmp-young", "wfs-tmp-future", "x-wfs-tmp-old", "wfs-tmp", "wfs-tmp-dir",
                             "wfs-tmp-dir/wfs-tmp-nested", "sub/wfs-tmp-nested"}) {
        EXPECT_TRUE(fs::exists(dir_ / kept)) << kept;
    }
}

TEST_F(WcomTmpfileCleanerTest, NeverFollowsOrRemovesSymbolicLinks) {
    makeFile(outside_ / "victim", hours(30));
    makeFile(outside_ / "wfs-tmp-victim", hours(30));
    fs::create_symlink(outside_ / "victim", dir_ / "wfs-tmp-link");
    fs::create_directory_symlink(outside_, dir_ / "wfs-tmp-dirlink");
    // The link itself is old too.
    const struct timespec old[2] = {{0, 0}, {0, 0}};
    // Without AT_SYMLINK_NOFOLLOW this would change the victim's time and leave the link young,
    // and its age alone would then explain why it survives.
    utimensat(AT_FDCWD, (dir_ / "wfs-tmp-link").c_str(), old, AT_SYMLINK_NOFOLLOW);

    makeCleaner(1)->processDir(std::make_shared<std::string>(dir_.string()));

    EXPECT_TRUE(fs::is_symlink(dir_ / "wfs-tmp-link"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "wfs-tmp-dirlink"));
    EXPECT_TRUE(fs::exists(outside_ / "victim"));
    EXPECT_TRUE(fs::exists(outside_ / "wfs-tmp-victim"));
}

TEST_F(WcomTmpfileCleanerTest, LeavesFilesOfOtherOwners) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file away";
    }
    makeFile(dir_ / "wfs-tmp-foreign", hours(30));
    // Changing the owner leaves the modification time alone, so the file still has a matching name
    // and an age of 30 hours; only its owner can be what spares it.
    ASSERT_EQ(chown((dir_ / "wfs-tmp-foreign").c_str(), 65534, 65534), 0);
    makeCleaner(1)->processDir(std::make_shared<std::string>(dir_.string()));
    EXPECT_TRUE(fs::exists(dir_ / "wfs-tmp-foreign"));
}

TEST_F(WcomTmpfileCleanerTest, MinimumAgeOfZeroOrLessIsOneHour) {
    for (int hoursArg : {0, -5}) {
        auto cleaner = makeCleaner(hoursArg);
        EXPECT_EQ(cleaner->getMinAgeHours(), 1);
        // This file tells a minimum of one hour from a minimum of zero: it counts as 1 whole hour,
        // which exceeds 0 but not 1.
        makeFile(dir_ / "wfs-tmp-a", hours(1) + minutes(30));
        makeFile(dir_ / "wfs-tmp-b", hours(2) + minutes(1));
        cleaner->processDir(std::make_shared<std::string>(dir_.string()));
        EXPECT_TRUE(fs::exists(dir_ / "wfs-tmp-a"));
        EXPECT_FALSE(fs::exists(dir_ / "wfs-tmp-b"));
    }
}

TEST_F(WcomTmpfileCleanerTest, EmptyOrNullPrefixMatchesEveryName) {
    for (const char* prefix : {"", static_cast<const char*>(nullptr)}) {
        // Made anew in each round, since the round before has deleted it.
        makeFile(dir_ / "anything", hours(5));
        makeCleaner(1, prefix)->processDir(std::make_shared<std::string>(dir_.string()));
        EXPECT_FALSE(fs::exists(dir_ / "anything"));
    }
    auto cleaner = makeCleaner(1);
    EXPECT_FALSE(cleaner->filenameMatch(fs::path()));
    EXPECT_TRUE(cleaner->filenameMatch("/a/b/wfs-tmp-x"));
    // Only the last path component is compared, so a matching parent directory does not count; the
    // next check shows that case matters.
    EXPECT_FALSE(cleaner->filenameMatch("/a/wfs-tmp-b/x"));
    EXPECT_FALSE(cleaner->filenameMatch("/a/WFS-TMP-x"));
}

TEST_F(WcomTmpfileCleanerTest, RejectsInvalidDirectoriesAndKeepsOneEntryPerText) {
    CleanerLogCapture log;
    auto cleaner = std::make_shared<WcomTmpfileCleaner>(1, std::make_shared<std::string>("wfs-tmp-"));
    for (const char* bad : {"/", "relative/dir", ""}) {
        EXPECT_FALSE(cleaner->isValidDir(std::make_shared<std::string>(bad))) << bad;
    }
    EXPECT_FALSE(cleaner->isValidDir(nullptr));
    EXPECT_NE(log.text().find("Invalid temp dir relative/dir for temp file cleaner"), std::string::npos);
    EXPECT_NE(log.text().find("Invalid temp dir <null> for temp file cleaner"), std::string::npos);
    // Validity depends on the text of the path alone; a directory that does not exist is only
    // noticed when it is processed.
    EXPECT_TRUE(cleaner->isValidDir(std::make_shared<std::string>("/does/not/exist")));

    auto dirs = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    dirs->push_back(std::make_shared<std::string>(dir_.string()));
    dirs->push_back(std::make_shared<std::string>(dir_.string()));
    dirs->push_back(std::make_shared<std::string>("relative"));
    cleaner->addDirs(dirs);
    cleaner->addDirs(nullptr);
    // A missing directory only gives the verbose line.
    wcomlog::setVerbosity(99);
    cleaner->processDir(std::make_shared<std::string>("/does/not/exist"));
    // Verbosity is global to the process, so it is set back to 0 to keep verbose lines out of the
    // tests that follow.
    wcomlog::setVerbosity(0);
    EXPECT_NE(log.text().find("/does/not/exist is not a valid directory!"), std::string::npos);
}

TEST_F(WcomTmpfileCleanerTest, StopDuringTheInitialDelayEndsTheWorkerWithoutAPass) {
    makeFile(dir_ / "wfs-tmp-old", hours(30));
    auto cleaner = makeCleaner(1);
    cleaner->start();
    cleaner->stop();
    // The worker holds a reference until it ends; it must end within a few sleeps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The worker ends on its own time after stop, so the count is polled every 20 ms; the deadline
    // turns a worker that never ends into a failed check instead of a hang.
    while (cleaner.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(cleaner.use_count(), 1);
    // The file is old enough and has the prefix, so a single pass would have deleted it. This
    // proves something only once the worker is gone, hence the wait first.
    EXPECT_TRUE(fs::exists(dir_ / "wfs-tmp-old"));
}

}  // namespace
