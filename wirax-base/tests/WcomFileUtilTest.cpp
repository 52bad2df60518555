/*
 * Runs WcomFileUtil against real files, folders and links in TempDir scratch folders, and near the
 * end puts the pid-file, log-file and JSON openers through the same FIFO check. Results are
 * checked twice where possible: by the value the call returns, and by what readWhole, stat or
 * lstat then finds on disk. Where a logged text matters, a CapturedLog is set up before the
 * failing calls and its text is searched for the path and errno. State that belongs to the whole
 * process, such as the umask and the environment, is set inside the test that needs it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "wirax-base/core/FileLogBackend.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomJsonData.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-base/tests/LoggingTestSupport.h"

namespace {

using wcomtest::CapturedLog;
using wcomtest::readWhole;
using wcomtest::TempDir;
using wcomtest::writeWhole;

// Copies the names out of the list and sorts them, because a directory is read in no fixed order.
// The tests can then compare with a literal list written alphabetically. Both the list and each
// entry are dereferenced, so neither may be null.
std::vector<std::string> fileUtilNames(const WcomFileUtil::StringList& list) {
    std::vector<std::string> names;
    for (const auto& n : *list) {
        names.push_back(*n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WcomFileUtilTest, OpenModesAppendCreateAndReadOnly) {
    TempDir dir;
    const std::string file = dir / "f";
    writeWhole(file, "abc");
    // The second argument asks for read-write and the third for append. Here only append is set,
    // so "de" lands after the existing "abc" and the file becomes "abcde".
    int fd = WcomFileUtil::openFile(file.c_str(), false, true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WcomFileUtil::writeFile(fd, "de", 2), 2);
    EXPECT_EQ(WcomFileUtil::closeFile(fd), 0);
    EXPECT_EQ(readWhole(file), "abcde");

    fd = WcomFileUtil::openFile(file.c_str(), true, false);  // read-write, not truncated
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    // The third argument is the offset and the fourth the length: from "abcde", offset 1 and
    // length 3 give "bcd".
    EXPECT_EQ(WcomFileUtil::readFile(fd, buf, 1, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "bcd");
    EXPECT_EQ(WcomFileUtil::readFile(fd, buf, 100, 3), 0);  // past the end: not an error
    // The four-argument form writes at a given offset, here one byte at 0. It replaces the "a" and
    // leaves the rest, which also shows that the read-write open did not cut the file.
    EXPECT_EQ(WcomFileUtil::writeFile(fd, "X", 0, 1), 1);
    EXPECT_EQ(WcomFileUtil::syncFile(fd), 0);
    WcomFileUtil::closeFile(fd);
    EXPECT_EQ(readWhole(file), "Xbcde");

    CapturedLog log;
    // With neither read-write nor append the open is read-only and creates nothing, so a missing
    // path gives -1 and errno 2, ENOENT.
    EXPECT_EQ(WcomFileUtil::openFile((dir / "missing").c_str(), false, false), -1);
    EXPECT_NE(log.text().find("W"), std::string::npos);
    EXPECT_NE(log.text().find("Failed to open " + dir / "missing" + ", errno 2"), std::string::npos) << log.text();
}

TEST(WcomFileUtilTest, CreatedFilesArePrivateAndNeverCreatedThroughALink) {
    TempDir dir;
    const std::string created = dir / "new";
    const int fd = WcomFileUtil::openFile(created.c_str(), true, false);
    ASSERT_GE(fd, 0);
    WcomFileUtil::closeFile(fd);
    struct stat st {};
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    // The permission bits must be exactly 0600: the owner can read and write, group and others
    // have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string target = dir / "target";
    writeWhole(target, "keep");
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    CapturedLog log;
    // Both writing modes must refuse a link as the last part of the path, even though its target
    // exists and could be written. The target's unchanged "keep" shows that nothing went through
    // the link before the refusal.
    EXPECT_EQ(WcomFileUtil::openFile(link.c_str(), false, true), -1);
    EXPECT_EQ(WcomFileUtil::openFile(link.c_str(), true, false), -1);
    EXPECT_EQ(readWhole(target), "keep");
    // Reading may go through a link.
    const int rfd = WcomFileUtil::openFile(link.c_str(), false, false);
    EXPECT_GE(rfd, 0);
    WcomFileUtil::closeFile(rfd);
}

TEST(WcomFileUtilTest, FailedPathOperationsAreLoggedWithTheirTexts) {
    TempDir dir;
    const std::string a = dir / "a";
    const std::string b = dir / "b";
    CapturedLog log;
    // Neither a nor b exists yet, so rename, unlink and link fail with errno 2 (ENOENT). The
    // descriptor -1 makes close and sync fail with errno 9 (EBADF).
    EXPECT_EQ(WcomFileUtil::rename(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(WcomFileUtil::unlinkFile(a.c_str()), -1);
    EXPECT_EQ(WcomFileUtil::linkFile(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(WcomFileUtil::closeFile(-1), -1);
    EXPECT_EQ(WcomFileUtil::syncFile(-1), -1);
    const std::string text = log.text();
    for (const std::string& expected :
         {"Failed to rename " + a + " to " + b + ", errno 2", "Failed to unlink " + a + ", errno 2",
          "Failed to link " + b + " to " + a + ", errno 2", std::string("Failed to close -1, errno 9"),
          std::string("Failed to sync -1, error 9")}) {
        // Each text is looked up separately, so the order of the log lines and any prefix on them
        // do not matter. The link message names the new path b first and the existing path a
        // second, the reverse of the argument order.
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    writeWhole(a, "x");
    // Once a exists the same call succeeds, and reading "x" through b shows that the first
    // argument is the existing file and the second the new name.
    EXPECT_EQ(WcomFileUtil::linkFile(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(readWhole(b), "x");
}

TEST(WcomFileUtilTest, MkdirIfNotExistsGivesEveryFolderItMakesTheModeLessTheUmask) {
    TempDir dir;
    const std::string file = dir / "file";
    writeWhole(file, "");
    // A true result means only that something exists at the path, not that it is a folder: here it
    // is a regular file, and checkFile confirms it was left as one. An empty path is a failure.
    EXPECT_TRUE(WcomFileUtil::mkdirIfNotExists(file.c_str(), 0700));  // something exists: nothing made
    EXPECT_TRUE(WcomFileUtil::checkFile(file.c_str()));
    EXPECT_FALSE(WcomFileUtil::mkdirIfNotExists("", 0700));

    struct Case {
        mode_t umask;
        const char* made;
        mode_t mode;  // asked for
        mode_t expected;
    };
    // The expected mode is the requested mode with the umask bits cleared. For example 0755 under
    // 027 gives 0750, and 0770 under 027 also gives 0750. The path with a trailing slash must
    // still end in a folder called leaf.
    const Case cases[] = {{0, "u0/p1/p2/leaf", 0755, 0755},
                          {022, "u022/p1/p2/leaf/", 0755, 0755},
                          {027, "u027/p1/leaf", 0755, 0750},
                          {077, "u077/p1/leaf", 0755, 0700},
                          // A narrower mode asked for is every made folder's, the umask still applied.
                          {022, "m0700/p1/leaf", 0700, 0700},
                          {027, "m0770/p1/leaf", 0770, 0750}};
    // An existing parent keeps its mode, whatever the umask.
    ASSERT_EQ(::mkdir((dir / "u0").c_str(), 0700), 0);
    // The umask belongs to the whole process, so the caller's value is kept for the end of the
    // test. Inside the loop a case's umask is in force only around the one call it is meant for.
    const mode_t saved = ::umask(0);
    for (const auto& c : cases) {
        ::umask(c.umask);
        const bool made = WcomFileUtil::mkdirIfNotExists((dir / c.made).c_str(), c.mode);
        ::umask(0);
        ASSERT_TRUE(made) << c.made;
        // Every folder below the case's top one was made by this call.
        std::filesystem::path folder = dir / c.made;
        // A path ending in a slash has an empty filename(), so one parent_path() step is needed to
        // drop the slash and start at the leaf itself.
        if (folder.filename().empty()) folder = folder.parent_path();
        // Walks up from the leaf and stops at the folder directly under the scratch directory,
        // without checking that one. For u0/p1/p2/leaf it looks at leaf, p2 and p1; u0 existed
        // before the call and is checked after the loop.
        for (; folder.parent_path() != std::filesystem::path(dir.path()); folder = folder.parent_path()) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            // The mask 07777 also covers the set-id and sticky bits, so an extra special bit would
            // fail the comparison too.
            EXPECT_EQ(st.st_mode & 07777, c.expected) << folder << " umask " << std::oct << c.umask;
        }
    }
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "u0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    CapturedLog log;
    // The parent is a regular file, so no folder can be made below it. The logged error code is
    // 20, ENOTDIR, in the generic category.
    EXPECT_FALSE(WcomFileUtil::mkdirIfNotExists((file + "/sub").c_str(), 0700));
    EXPECT_NE(log.text().find("Failed to mkdir for " + file + "/sub, err=generic:20, errMsg "), std::string::npos)
        << log.text();
}

TEST(WcomFileUtilTest, RemoveDirRemovesLinksNotWhatTheyPointTo) {
    TempDir dir;
    const std::string other = dir / "other";
    ASSERT_TRUE(WcomFileUtil::makeDir(other.c_str()));
    writeWhole(other + "/kept", "x");
    const std::string tree = dir / "tree";
    ASSERT_TRUE(WcomFileUtil::mkdirIfNotExists((tree + "/sub/deeper").c_str(), 0755));
    writeWhole(tree + "/sub/deeper/f", "y");
    writeWhole(tree + "/f", "z");
    // A link to a folder sits inside the tree, beside real files and nested folders. Removal has
    // to delete the link itself; descending through it would take other/kept away.
    ASSERT_EQ(::symlink(other.c_str(), (tree + "/linkdir").c_str()), 0);

    EXPECT_EQ(WcomFileUtil::removeDir(tree.c_str()), 0);
    EXPECT_FALSE(WcomFileUtil::exist(tree.c_str()));
    EXPECT_EQ(readWhole(other + "/kept"), "x");
    // The tree is already gone, and a missing folder is reported as -1 rather than as success.
    EXPECT_EQ(WcomFileUtil::removeDir(tree.c_str()), -1);

    // A link given as the tree itself is not followed.
    const std::string top = dir / "toplink";
    ASSERT_EQ(::symlink(other.c_str(), top.c_str()), 0);
    EXPECT_EQ(WcomFileUtil::removeDir(top.c_str()), -1);
    EXPECT_EQ(readWhole(other + "/kept"), "x");
}

TEST(WcomFileUtilTest, QueriesAndSizes) {
    TempDir dir;
    const std::string file = dir / "f";
    writeWhole(file, std::string(1000, 'x'));
    const std::string link = dir / "l";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string dangling = dir / "d";
    // The target was never created, so the link itself is present while anything that follows it
    // finds nothing.
    ASSERT_EQ(::symlink((dir / "nothing").c_str(), dangling.c_str()), 0);

    // exist follows links: a link to a real file counts as existing, a dangling one does not, and
    // null is answered with false.
    EXPECT_TRUE(WcomFileUtil::exist(link.c_str()));
    EXPECT_FALSE(WcomFileUtil::exist(dangling.c_str()));
    EXPECT_FALSE(WcomFileUtil::exist(nullptr));
    EXPECT_TRUE(WcomFileUtil::checkFile(link.c_str()));
    EXPECT_FALSE(WcomFileUtil::checkDir(file.c_str()));
    EXPECT_TRUE(WcomFileUtil::checkDir(dir.path().c_str()));
    EXPECT_TRUE(WcomFileUtil::isFolderWritable(dir.path().c_str()));
    // The size is that of the file behind the link, 1000 bytes, not of the link. An empty path
    // gives -1, so a failure cannot be mistaken for an empty file.
    EXPECT_EQ(WcomFileUtil::getFileSizeInByte(link.c_str()), 1000);
    EXPECT_EQ(WcomFileUtil::getFileSizeInByte(""), -1);
    uint64_t size = 0;
    EXPECT_TRUE(WcomFileUtil::getFileSize(file.c_str(), size));
    EXPECT_EQ(size, 1000u);
    // getFileSize answers for files only, so a folder is refused although it exists.
    EXPECT_FALSE(WcomFileUtil::getFileSize(dir.path().c_str(), size));
    EXPECT_GT(WcomFileUtil::fileDiskUsage(file.c_str()), 0u);

    EXPECT_FALSE(WcomFileUtil::checkExecutePermission(file.c_str()));
    EXPECT_TRUE(WcomFileUtil::setExecutePermission(file.c_str()));
    EXPECT_TRUE(WcomFileUtil::checkExecutePermission(file.c_str()));
    EXPECT_FALSE(WcomFileUtil::setExecutePermission(""));

    ASSERT_TRUE(WcomFileUtil::makeDir((dir / "sub").c_str()));
    // 24 bytes in a subfolder and 1000 in the top folder make 1024, so a sum that does not descend
    // would stop at 1000.
    writeWhole(dir / "sub/g", std::string(24, 'y'));
    // Links add nothing to any of the sums.
    EXPECT_EQ(WcomFileUtil::getFolderSize(dir.path().c_str()), 1024u);
    EXPECT_EQ(WcomFileUtil::directorySize(dir.path().c_str()), 1024u);
    uint64_t total = 0;
    int count = 0;
    EXPECT_TRUE(WcomFileUtil::directorySize(dir.path().c_str(), total, count));
    EXPECT_EQ(total, 1024u);
    // The count covers the two regular files, f and sub/g. The folder sub and the links l and d
    // are left out.
    EXPECT_EQ(count, 2);
    EXPECT_GT(WcomFileUtil::directoryDiskUsage(dir.path().c_str()), 0u);
    const std::string dirLink = dir / "dirlink";
    ASSERT_EQ(::symlink((dir / "sub").c_str(), dirLink.c_str()), 0);
    // A link given as the starting folder is not followed and sums to 0, although sub behind it
    // holds 24 bytes. With that link now inside the scratch folder, the total must remain 1024.
    EXPECT_EQ(WcomFileUtil::getFolderSize(dirLink.c_str()), 0u);
    EXPECT_EQ(WcomFileUtil::getFolderSize(dir.path().c_str()), 1024u);

    EXPECT_TRUE(WcomFileUtil::deleteFile(file.c_str()));
    EXPECT_FALSE(WcomFileUtil::deleteFile(file.c_str()));
    EXPECT_FALSE(WcomFileUtil::deleteFile(dir.path().c_str()));  // not empty
}

TEST(WcomFileUtilTest, ListingsAndSearch) {
    TempDir dir;
    writeWhole(dir / "file", "");
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    ASSERT_TRUE(WcomFileUtil::mkdirIfNotExists((dir / "sub/deeper").c_str(), 0755));
    writeWhole(dir / "sub/deeper/target", "");
    ASSERT_TRUE(WcomFileUtil::makeDir((dir / "onlydir").c_str()));

    // listFiles stays at the top level and leaves folders out, but it includes a link that leads
    // to a file. listChildren adds the folders, still without descending to deeper or target.
    EXPECT_EQ(fileUtilNames(WcomFileUtil::listFiles(dir.path().c_str())), (std::vector<std::string>{"file", "link"}));
    EXPECT_EQ(fileUtilNames(WcomFileUtil::listChildren(dir.path().c_str())),
              (std::vector<std::string>{"file", "link", "onlydir", "sub"}));
    // A path that is not a folder, or null, gives an empty list rather than a null one, so callers
    // may use the result directly.
    EXPECT_TRUE(WcomFileUtil::listFiles((dir / "file").c_str())->empty());
    EXPECT_TRUE(WcomFileUtil::listFiles(nullptr)->empty());

    const auto root = std::make_shared<std::string>(dir.path());
    // The search descends through subfolders and returns the full path of the match.
    const auto found = WcomFileUtil::findFileWithComponent(root, std::make_shared<std::string>("target"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, dir / "sub/deeper/target");
    // Only files match: onlydir exists under the root, but as a folder, so the result is null. A
    // root that does not exist gives null as well.
    EXPECT_FALSE(WcomFileUtil::findFileWithComponent(root, std::make_shared<std::string>("onlydir")));
    EXPECT_FALSE(WcomFileUtil::findFileWithComponent(std::make_shared<std::string>(dir / "none"),
                                                     std::make_shared<std::string>("x")));
}

TEST(WcomFileUtilTest, EnvironmentReferencesAreExpandedWithABound) {
    ::setenv("WCOM_FU_HOME", "/h", 1);
    ::unsetenv("WCOM_FU_UNSET");
    ::setenv("WCOM_FU_NESTED", "${WCOM_FU_HOME}/n", 1);
    ::setenv("WCOM_FU_SELF", "x${WCOM_FU_SELF}", 1);
    // The result is dereferenced at once, so even a null input has to produce a string, and that
    // string is empty.
    const auto expand = [](const char* text) {
        return *WcomFileUtil::expandEnvironmentVariables(text ? std::make_shared<std::string>(text) : nullptr);
    };
    EXPECT_EQ(expand("${WCOM_FU_HOME}/x"), "/h/x");
    EXPECT_EQ(expand("${WCOM_FU_UNSET}/x"), "/x");
    EXPECT_EQ(expand("plain"), "plain");
    EXPECT_EQ(expand(nullptr), "");
    // The replacement text is scanned again: the reference first becomes ${WCOM_FU_HOME}/n and
    // then /h/n.
    EXPECT_EQ(expand("${WCOM_FU_NESTED}"), "/h/n");
    // An empty name and a reference without its closing brace are left exactly as written.
    EXPECT_EQ(expand("${}${open"), "${}${open");
    const std::string self = expand("${WCOM_FU_SELF}");
    // Each round puts one more x in front and brings the same reference back, so only the limit
    // ends the loop. The result is kMaxExpansions times x followed by the last reference,
    // unexpanded.
    EXPECT_EQ(self, std::string(WcomFileUtil::kMaxExpansions, 'x') + "${WCOM_FU_SELF}");
}

// Every open of a local file at a name someone else could have chosen: a FIFO planted there
// is refused at once, without waiting for a peer that never comes. Each case runs in a
// child with a time limit, so an open that blocks fails the case instead of hanging.
TEST(WcomFileUtilTest, APlantedFifoIsRefusedWithoutWaitingByEveryLocalOpen) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> refused;  // given the FIFO's path
    };
    const Case cases[] = {
        {"openFile read-only",
         [](const std::string& p) { return WcomFileUtil::openFile(p.c_str(), false, false) < 0; }},
        {"openFile read-write",
         [](const std::string& p) { return WcomFileUtil::openFile(p.c_str(), true, false) < 0; }},
        {"openFile append", [](const std::string& p) { return WcomFileUtil::openFile(p.c_str(), false, true) < 0; }},
        {"readRegularFile",
         [](const std::string& p) {
             std::string text;
             // errno is part of the contract here: a path that is not a regular file is reported
             // as EINVAL.
             return !WcomFileUtil::readRegularFile(p.c_str(), text) && errno == EINVAL;
         }},
        {"readPidFile",
         [](const std::string& p) { return WcomUtil::readPidFile(std::make_shared<std::string>(p)) == -1; }},
        {"checkAndWritePidFile",
         [](const std::string& p) { return WcomUtil::checkAndWritePidFile(std::make_shared<std::string>(p)) == 1; }},
        {"safe log file",
         [](const std::string& p) {
             // Both values of the second argument are tried, and neither may leave the backend
             // open on the FIFO.
             return !FileLogBackend(std::make_shared<std::string>(p), false, 0, true).isOpen() &&
                    !FileLogBackend(std::make_shared<std::string>(p), true, 0, true).isOpen();
         }},
        {"json fromFile",
         [](const std::string& p) { return !WcomJsonData().fromFile(std::make_shared<std::string>(p)); }},
        {"json toFile", [](const std::string& p) { return !WcomJsonData().toFile(std::make_shared<std::string>(p)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string fifo = dir / "planted";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        // The child turns the refusal into its exit code, 0 when refused and 1 when not, and 10 is
        // the time limit.
        const auto run = wcomtest::runInChild(
            dir.path(), [&] { return c.refused(fifo) ? 0 : 1; }, 10);
        EXPECT_TRUE(run.exitedWith(0)) << wcomtest::describe(run);
        struct stat st {};
        // lstat shows that the FIFO is still there under its name. A call that deleted it or put a
        // regular file in its place would fail here.
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    // A regular file still opens blocking.
    TempDir dir;
    writeWhole(dir / "plain", "text");
    const int fd = WcomFileUtil::openRegularFile((dir / "plain").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    std::string text;
    EXPECT_TRUE(WcomFileUtil::readRegularFile((dir / "plain").c_str(), text));
    EXPECT_EQ(text, "text");
    // The last argument caps the size: "text" has 4 bytes, more than the 3 allowed, so the read
    // fails with EFBIG instead of returning a shortened text.
    EXPECT_FALSE(WcomFileUtil::readRegularFile((dir / "plain").c_str(), text, 3));
    EXPECT_EQ(errno, EFBIG);
}

}  // namespace
