/*
 * Checks which log files the cleaner deletes and which it leaves. Each case fills a temporary
 * directory with files of chosen size and age, runs one cleaning pass directly or through the
 * thread, and then looks at what is left. Count, total size and age each have a case of their own,
 * with the other two limits kept out of reach. Files that don't contain the prefix, symbolic links
 * and the contents of subdirectories must survive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "wirax-base/core/WcomLogCleaner.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::CapturedLog;
using wcomtest::readWhole;
using wcomtest::TempDir;
using wcomtest::writeWhole;

// A file of `size` bytes (sparse) last modified `ageSeconds` ago.
void cleanerMakeFile(const std::string& path, uint64_t size, int64_t ageSeconds) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed assertion here leaves this helper but not the calling test, which then runs on with
    // a file missing or wrongly dated.
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so that files of 2000 MiB take up next to no disk
    // space.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const time_t when = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() - ageSeconds);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    // Has to come after the truncation, which would set the modification time to now again.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Uses lstat so that a symbolic link counts as present by itself, whatever has become of its
// target.
bool cleanerExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr uint64_t kMiB = 1024 * 1024;

TEST(WcomLogCleanerTest, KeepsTheNewest31FilesOfThePrefix) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        cleanerMakeFile(dir / ("prog-" + std::to_string(i) + ".LOG"), kMiB, 100 + i * 10);  // 0 is newest
    }
    // Older than all the others, but without the prefix in its name, so it must stay.
    cleanerMakeFile(dir / "unrelated.txt", kMiB, 1000);
    WcomLogCleaner cleaner(dir.path(), "prog");
    EXPECT_TRUE(cleaner.runOnce());
    // Files 0 to 30 are the newest 31 and stay; 31 to 39 go. All 40 together are just 40 MiB, so
    // the size limit plays no part.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(cleanerExists(dir / ("prog-" + std::to_string(i) + ".LOG")), i < 31) << i;
    }
    EXPECT_TRUE(cleanerExists(dir / "unrelated.txt"));
}

// Going from the newest, p0 brings the total to 2000 MiB and p1 to 4000 MiB. p1 is still kept,
// because the total before it was under 3000; p2 comes after the limit was passed and goes. The
// empty prefix takes in every name.
TEST(WcomLogCleanerTest, SizeLimitKeepsFilesUntilTheTotalPasses3000MiB) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        cleanerMakeFile(dir / ("p" + std::to_string(i)), 2000 * kMiB, 100 + i * 10);
    }
    WcomLogCleaner cleaner(dir.path(), "");
    EXPECT_TRUE(cleaner.runOnce());
    EXPECT_TRUE(cleanerExists(dir / "p0"));
    EXPECT_TRUE(cleanerExists(dir / "p1"));
    EXPECT_FALSE(cleanerExists(dir / "p2"));
}

TEST(WcomLogCleanerTest, OldFilesGoAtOnceAndThePrefixMayStandAnywhere) {
    TempDir dir;
    // An age of exactly kMaxAgeSeconds is already too old.
    cleanerMakeFile(dir / "old-prog.LOG", 10, WcomLogCleaner::kMaxAgeSeconds);
    // The 60 seconds of margin keep a slow test run from pushing this file over the limit.
    cleanerMakeFile(dir / "almost-prog.LOG", 10, WcomLogCleaner::kMaxAgeSeconds - 60);
    cleanerMakeFile(dir / "other.LOG", 10, WcomLogCleaner::kMaxAgeSeconds * 2);
    ASSERT_EQ(::mkdir((dir / "sub-prog").c_str(), 0700), 0);
    // Old enough and carrying the prefix, but one level down: the cleaner doesn't descend into
    // subdirectories.
    cleanerMakeFile(dir / "sub-prog/inner-prog", 10, WcomLogCleaner::kMaxAgeSeconds * 2);
    WcomLogCleaner cleaner(dir.path(), "prog");
    EXPECT_TRUE(cleaner.runOnce());
    EXPECT_FALSE(cleanerExists(dir / "old-prog.LOG"));
    EXPECT_TRUE(cleanerExists(dir / "almost-prog.LOG"));
    EXPECT_TRUE(cleanerExists(dir / "other.LOG"));
    EXPECT_TRUE(cleanerExists(dir / "sub-prog/inner-prog"));
}

// Files with equal times must not be merged into one entry, or fewer than 35 would be counted and
// too many would stay. Which of them survive is left open.
TEST(WcomLogCleanerTest, FilesOfTheSameSecondAllCountAgainstTheLimits) {
    TempDir dir;
    for (int i = 0; i < 35; ++i) {
        cleanerMakeFile(dir / ("same-" + std::to_string(100 + i)), 10, 500);
    }
    WcomLogCleaner cleaner(dir.path(), "same");
    EXPECT_TRUE(cleaner.runOnce());
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++left;
    }
    EXPECT_EQ(left, WcomLogCleaner::kMaxKeptFiles);
}

TEST(WcomLogCleanerTest, LinksAreNeitherFollowedNorRemoved) {
    TempDir dir;
    TempDir elsewhere;
    const std::string victim = elsewhere / "victim";
    writeWhole(victim, "precious");
    for (int i = 0; i < 32; ++i) {
        cleanerMakeFile(dir / ("prog-" + std::to_string(i)), 10, 100 + i);
    }
    const std::string link = dir / "prog-link";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    // One second after the epoch makes the link far older than the age limit, so it would be the
    // first to go if it were treated like a file. AT_SYMLINK_NOFOLLOW dates the link and not the
    // victim.
    const struct timespec old[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    WcomLogCleaner cleaner(dir.path(), "prog");
    EXPECT_TRUE(cleaner.runOnce());
    EXPECT_EQ(readWhole(victim), "precious");
    EXPECT_TRUE(cleanerExists(link));
    // With 32 regular files the oldest one is over the count, which proves that the pass did
    // delete.
    EXPECT_FALSE(cleanerExists(dir / "prog-31"));
}

TEST(WcomLogCleanerTest, AMissingDirectoryEndsTheThreadWithAnError) {
    CapturedLog log;
    TempDir dir;
    const std::string gone = dir / "gone";
    WcomLogCleaner cleaner(gone, "p");
    EXPECT_FALSE(cleaner.runOnce());
    EXPECT_NE(log.text().find("E"), std::string::npos);
    EXPECT_NE(log.text().find(gone + " is not a valid directory! thread exit."), std::string::npos);
    cleaner.start();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the thread's first pass ends it
    cleaner.stop();
    // The sleep takes 1200 ms, which leaves stop under 300 ms to return once the thread has ended
    // by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
}

TEST(WcomLogCleanerTest, StopRunsOneLastPass) {
    TempDir dir;
    WcomLogCleaner cleaner(dir.path(), "prog");
    cleaner.start();
    // Created after the start, so it is the pass made by stop that has to find it. The check right
    // after stop also needs that pass to be finished when stop returns.
    cleanerMakeFile(dir / "prog-old", 10, WcomLogCleaner::kMaxAgeSeconds + 1);
    cleaner.stop();  // well before the first one-second pass
    EXPECT_FALSE(cleanerExists(dir / "prog-old"));
}

}  // namespace
