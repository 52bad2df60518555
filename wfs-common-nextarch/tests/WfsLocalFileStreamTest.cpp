/*
 * Runs the local file input and output streams against real files in a scratch directory and
 * checks return codes, positions, log lines and the bytes left on disk. Refusals show up as -1
 * plus a log message, so many tests pair the two. Output streams are tested both on plain files
 * and in array mode, where an open with a size keeps the bytes in a pooled memory page. Such a
 * page can be spilled to the stream's path under memory pressure and is read back by the next
 * write. The pool settings belong to the whole process, so the helper that shrinks them must
 * outlive the streams of its test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/cpp/ScratchDir.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"
#include "wfs-common-nextarch/core/io/WfsLocalFileOutputStream.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

using wirax::testing::ScratchDir;

std::shared_ptr<std::string> lsText(const std::string& s) { return std::make_shared<std::string>(s); }

// A file that cannot be opened also yields an empty string, so a test that cares about the
// difference has to check existence separately.
std::string lsFileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The bytes written into the buffer's page so far.
std::string lsPageBytes(const std::shared_ptr<WdoIOBuffer>& buffer) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto data = buffer->getPageData(ctx);
    // The view is cut at the write offset, so unused room in the page stays out of comparisons. A
    // page without data, or a negative offset, gives the marker "<gone>" instead of an empty
    // string, which would look like an unwritten page.
    const auto written = buffer->getOffset(ctx);
    return data && written >= 0 ? std::string(data->view().substr(0, static_cast<size_t>(written)))
                                : std::string("<gone>");
}

// Shrinks the process's IO buffer pool to `bytes` of buffer capacity while it lives, and
// makes the service's acquire wait 1 ms between eviction passes.
class LsSmallPool {
public:
    // Both old values are read in the initializer list, before the body overwrites them. The
    // settings live in a singleton, so reading them later would save the shrunken values.
    explicit LsSmallPool(int64_t bytes) : saved_(pool().capacity.load()), ratio_(pool().highRatio.load()) {
        pool().highRatio.store(1.0);
        pool().capacity.store(bytes);
        auto ctx = std::make_shared<WdoHandleCtx>();
        WdoIOBufferServiceConf conf;
        conf.acquireWaitIntervalMs = 1;
        WdoStoreCore::getInstance().getIOBufferService()->init(ctx, conf);
    }
    // Puts the capacity and ratio back, so tests that run later in the same process do not inherit
    // the small pool.
    ~LsSmallPool() {
        pool().capacity.store(saved_);
        pool().highRatio.store(ratio_);
    }

    // Takes `bytes` of the pool for a moment, which makes the service evict written pages.
    static void squeeze(int64_t bytes) {
        // A fatal assertion needs a void function and returns only from this helper. The calling
        // test goes on, so it checks for the spill file itself.
        auto ctx = std::make_shared<WdoHandleCtx>();
        ASSERT_TRUE(WdoStoreCore::getInstance().getIOBufferService()->acquire(ctx, bytes, nullptr));
    }

private:
    static WdoStoreCore::MemoryPoolSettings& pool() { return WdoStoreCore::getInstance().getMemoryPoolSettings(); }
    const int64_t saved_;
    const double ratio_;
};

}  // namespace

// Walks a ten-byte file to its end and back, so each expected value follows from the position: 0,
// then 4, 5 and 10, and after the seek 2, 5 and 6.
TEST(WfsLocalFileInputStreamTest, ReadsExactCountsAndFailsPastTheEndWithoutMoving) {
    ScratchDir dir;
    const auto path = dir.write("f", "0123456789");
    WfsLocalFileInputStream in;
    ASSERT_EQ(in.open(lsText(path)), 0);
    char buf[16] = {};
    EXPECT_EQ(in.read(buf, 0), 0);
    EXPECT_EQ(in.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // The form without arguments returns the byte itself and moves one place, from 4 to 5, which
    // leaves five bytes for the next read.
    EXPECT_EQ(in.read(), '4');
    EXPECT_EQ(in.read(buf, 5), 5);  // exactly what is left
    EXPECT_EQ(in.getPos(), 10);
    // Capture starts only now, so the message found must come from the read that fails and not
    // from the earlier ones.
    LogCapture log;
    EXPECT_EQ(in.read(buf, 1), -1);
    EXPECT_TRUE(log.contains("EOF reached for path " + path + ", request length 1, result length 0")) << log.text();
    EXPECT_EQ(in.read(), -1);
    EXPECT_EQ(in.getPos(), 10);
    EXPECT_TRUE(in.eof());
    // A seek to the counter's value is a no-op; a new offset clears the end.
    EXPECT_EQ(in.seekTo(10), 0);
    EXPECT_EQ(in.seekTo(2), 0);
    EXPECT_FALSE(in.eof());
    // A skip counts from the current position: 2 + 3 = 5, so the next byte is '5' and the position
    // ends at 6.
    EXPECT_EQ(in.skip(3), 0);
    EXPECT_EQ(in.read(), '5');
    EXPECT_EQ(in.getPos(), 6);
}

TEST(WfsLocalFileInputStreamTest, PositionsOutsideTheFileAreRefusedAndGrowthIsRead) {
    ScratchDir dir;
    const auto path = dir.write("g", "0123456789");
    WfsLocalFileInputStream in;
    ASSERT_EQ(in.open(lsText(path)), 0);
    char buf[16] = {};
    // A position is taken only inside the file (its end included); a refused one stays put.
    EXPECT_EQ(in.seekTo(11), -1);
    EXPECT_EQ(in.seekTo(-1), -1);
    // The target is 0 + 11, one past the end offset 10, so it is refused just as the absolute seek
    // to 11 is.
    EXPECT_EQ(in.skip(11), -1);
    EXPECT_EQ(in.getPos(), 0);
    EXPECT_EQ(in.seekTo(8), 0);
    // A negative skip goes backwards as long as the target stays in the file: 8 - 3 = 5.
    EXPECT_EQ(in.skip(-3), 0);
    EXPECT_EQ(in.getPos(), 5);
    // A count beyond the signed range is refused, not read as "everything".
    EXPECT_EQ(in.read(buf, ~uint64_t{0}), -1);
    EXPECT_EQ(in.getPos(), 5);
    // Bytes appended after the open are read to the new end.
    {
        // The inner scope closes the writer, which flushes "abc" to the file before the input
        // stream reads again.
        std::ofstream more(path, std::ios::app | std::ios::binary);
        more << "abc";
    }
    // The file now has 13 bytes and the position is 5, so 8 are left: five old ones and the three
    // appended.
    EXPECT_EQ(in.read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), "56789abc");
    // A read of zero bytes succeeds even at the end; it takes a request for at least one byte to
    // fail there.
    EXPECT_EQ(in.read(buf, 0), 0);
    EXPECT_EQ(in.read(buf, 1), -1);
    EXPECT_TRUE(in.eof());
}

TEST(WfsLocalFileInputStreamTest, ReadlineGivesLinesThenNullAtTheEnd) {
    ScratchDir dir;
    const auto path = dir.write("lines", std::string("ab\ncd", 5));
    WfsLocalFileInputStream in;
    ASSERT_EQ(in.open(lsText(path)), 0);
    std::shared_ptr<std::string> line;
    // The count includes the newline, so "ab\n" gives 3. The last line has none and gives 2, which
    // puts the position at 3 + 2 = 5.
    EXPECT_EQ(in.readline(line), 3);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "ab\n");
    EXPECT_EQ(in.readline(line), 2);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "cd");
    LogCapture log;
    // The pointer still holds "cd" from the call before, so the null seen next shows that the call
    // at the end resets it.
    EXPECT_EQ(in.readline(line), 0);
    EXPECT_FALSE(line);
    EXPECT_TRUE(log.contains("EOF reached for path " + path)) << log.text();
    EXPECT_EQ(in.getPos(), 5);
}

TEST(WfsLocalFileInputStreamTest, UnopenedAndMissingAndSpecialFilesAreRefused) {
    ScratchDir dir;
    WfsLocalFileInputStream in;
    EXPECT_TRUE(in.eof());
    {
        LogCapture log;
        char c;
        EXPECT_EQ(in.read(&c, 1), -1);
        EXPECT_TRUE(log.contains("Input stream has not been successfully opened"));
    }
    {
        LogCapture log;
        // The path and string overloads log different messages for a null argument, so each is
        // checked for its own text.
        EXPECT_EQ(in.open(std::shared_ptr<std::filesystem::path>()), -1);
        EXPECT_EQ(in.open(std::make_shared<std::filesystem::path>(dir / "missing")), -1);
        EXPECT_TRUE(log.contains(" WfsLocalFileInputStream constructor FilePath is nullptr"));
        EXPECT_TRUE(log.contains(" WfsLocalFileInputStream constructor FilePath is not existing"));
        EXPECT_EQ(in.open(std::shared_ptr<std::string>()), -1);
        EXPECT_TRUE(log.contains("open cannot open file <null>, error "));
    }
    // A FIFO would block the reader until a writer comes; a directory has no bytes.
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(in.open(lsText(fifo)), -1);
    EXPECT_EQ(in.open(std::make_shared<std::filesystem::path>(fifo)), -1);
    EXPECT_EQ(in.open(lsText(dir.path())), -1);
    // The refused opens leave the stream unopened but usable: the same object opens the link
    // below.
    EXPECT_TRUE(in.eof());
    // Reading through a link to a regular file is reading that file.
    const auto target = dir.write("target", "xyz");
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(in.open(lsText(dir / "link")), 0);
    EXPECT_EQ(in.read(), 'x');
}

TEST(WfsLocalFileOutputStreamTest, WritesBigEndianValuesSeeksAndUpdates) {
    ScratchDir dir;
    const auto path = dir / "out";
    {
        WfsLocalFileOutputStream out;
        ASSERT_EQ(out.open(lsText(path)), 0);
        // The values take 2 + 1 + 4 = 7 bytes: 1 becomes 00 01, the char is 02, and 512 becomes 00
        // 00 02 00.
        EXPECT_EQ(out.writeBigEndian16(1), 0);
        EXPECT_EQ(out.write(char{2}), 0);
        EXPECT_EQ(out.writeBigEndian32(512), 0);
        EXPECT_EQ(out.getPos(), 7);
        // The length stays 0 on a plain file although seven bytes were written. Here the position
        // tells how far the writing got; the length and the buffer serve array mode.
        EXPECT_EQ(out.getLength(), 0u);
        EXPECT_FALSE(out.getLocalFileOutputStreamBuffer());
        EXPECT_EQ(out.flush(), 0);
        EXPECT_EQ(out.close(), 0);
        EXPECT_EQ(out.close(), -1);
        EXPECT_EQ(out.write("x", 1), -1);
    }
    // The explicit length is needed because the literal starts with a zero byte, where a C string
    // would end.
    EXPECT_EQ(lsFileContent(path), std::string("\x00\x01\x02\x00\x00\x02\x00", 7));
    {
        WfsLocalFileOutputStream out;
        ASSERT_EQ(out.openUpdate(lsText(path), true), 0);
        EXPECT_EQ(out.write("A", 1), 0);  // from offset 0, the rest kept
        EXPECT_EQ(out.seek(5), 0);
        EXPECT_EQ(out.write("BC", 2), 0);
        EXPECT_EQ(out.setPos(3), 0);
        EXPECT_EQ(out.write("D", 1), 0);
        EXPECT_EQ(out.close(), 0);
    }
    // Offsets 0, 3, 5 and 6 were overwritten; 1, 2 and 4 keep their old bytes. The literal is
    // split because D, B and C are hex digits and would otherwise be taken into the escape before
    // them.
    EXPECT_EQ(lsFileContent(path), std::string("A\x01\x02"
                                               "D\x00"
                                               "BC",
                                               7));
    {
        WfsLocalFileOutputStream out;  // plain open truncates
        ASSERT_EQ(out.open(lsText(path)), 0);
        EXPECT_EQ(out.write("z", 1), 0);
        EXPECT_EQ(out.close(), 0);
    }
    EXPECT_EQ(lsFileContent(path), "z");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0002, 0u) << "world-writable";
}

TEST(WfsLocalFileOutputStreamTest, SecondOpenKeepsTheFirstPathSoCloseDeleteRemovesTheRightFile) {
    ScratchDir dir;
    const auto mine = dir / "mine";
    const auto other = dir.write("other", "keep me");
    WfsLocalFileOutputStream out;
    ASSERT_EQ(out.open(lsText(mine)), 0);
    // Opening the path that is already open succeeds, while another path is refused. If the
    // refused call replaced the stored path, closeDelete would remove "other" instead of "mine".
    EXPECT_EQ(out.open(lsText(mine)), 0);
    EXPECT_EQ(out.open(lsText(other)), -1);
    EXPECT_EQ(out.closeDelete(), 0);
    EXPECT_FALSE(std::filesystem::exists(mine));
    EXPECT_EQ(lsFileContent(other), "keep me");
    EXPECT_EQ(out.closeDelete(), -1);
}

TEST(WfsLocalFileOutputStreamTest, NeverWritesThroughLinksOrIntoSpecialFiles) {
    ScratchDir dir;
    const auto target = dir.write("target", "precious");
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool update;
    };
    // Each special file is tried in both modes where the mode could matter. The missing file is
    // tried only for update, since "r+b" does not create a file.
    const Case cases[] = {{dir / "link", false}, {dir / "link", true}, {fifo, false},
                          {fifo, true},          {dir.path(), false},  {dir / "missing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.update ? " update" : " write"));
        WfsLocalFileOutputStream out;
        LogCapture log;
        EXPECT_EQ(out.openUpdate(lsText(c.path), c.update), -1);
        EXPECT_TRUE(log.contains("Cannot open file " + c.path + " with mode " + (c.update ? "r+b" : "wb")))
            << log.text();
        EXPECT_EQ(out.write("x", 1), -1);
    }
    // A plain open truncates, so following the link would have emptied the target even without a
    // write.
    EXPECT_EQ(lsFileContent(target), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    LogCapture log;
    WfsLocalFileOutputStream out;
    EXPECT_EQ(out.open(lsText("")), -1);
    EXPECT_TRUE(log.contains("File name is empty to open for write"));
}

TEST(WfsLocalFileOutputStreamTest, ArrayModeKeepsBytesInMemoryAndRefusesWhatDoesNotFit) {
    ScratchDir dir;
    const auto path = dir / "part.dummyfile";
    WfsLocalFileOutputStream out;
    ASSERT_EQ(out.open(lsText(path), 100), 0);
    EXPECT_TRUE(out.isArrayMode());
    const std::string sixty(60, 'a');
    EXPECT_EQ(out.write(sixty.data(), 60), 0);
    {
        LogCapture log;
        // With 60 of 100 bytes used, 40 are left. The write is refused whole and not cut to 40,
        // which is why exactly 40 bytes still fit afterwards.
        EXPECT_EQ(out.write(sixty.data(), 60), -1);
        EXPECT_TRUE(log.contains("ArrayBlock only can write 40Bytes, less than 60 Bytes")) << log.text();
    }
    EXPECT_EQ(out.getLength(), 60u);  // nothing of the refused write was kept
    EXPECT_EQ(out.write(sixty.data(), 40), 0);
    EXPECT_EQ(out.getLength(), 100u);
    EXPECT_EQ(out.flush(), 0);
    // The page only appends: the end is the one place a seek can go.
    EXPECT_EQ(out.seek(100), 0);
    EXPECT_EQ(out.seek(10), -1);
    EXPECT_EQ(out.setPos(0), -1);
    EXPECT_EQ(out.getPos(), 100);
    auto buffer = out.getLocalFileOutputStreamBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(lsPageBytes(buffer), std::string(100, 'a'));
    auto ctx = std::make_shared<WdoHandleCtx>();
    EXPECT_EQ(buffer->getState(ctx), WdoPage::WRITTEN);
    // Even after a flush nothing is on disk: the path only names the place a spill would use.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(out.closeDelete(), 0);
    EXPECT_FALSE(out.getLocalFileOutputStreamBuffer());
    {
        // The verbosity is raised just for the close whose message is checked, then set to 0.
        wcomlog::setVerbosity(99);
        LogCapture log;
        EXPECT_EQ(out.close(), -1);
        wcomlog::setVerbosity(0);
        EXPECT_TRUE(log.contains("No _bufferRef for ArrayBlock " + path)) << log.text();
    }
    // Once in array mode, any path goes to memory.
    WfsLocalFileOutputStream again;
    ASSERT_EQ(again.open(lsText(dir / "a.dummyfile"), 8), 0);
    ASSERT_EQ(again.close(), 0);
    // This name lacks the .dummyfile ending, yet the stream stays in array mode from its first
    // open and creates no file.
    ASSERT_EQ(again.open(lsText(dir / "plain"), 8), 0);
    EXPECT_TRUE(again.getLocalFileOutputStreamBuffer());
    EXPECT_FALSE(std::filesystem::exists(dir / "plain"));
}

TEST(WfsLocalFileOutputStreamTest, ArrayWriteRecoversASpilledPageBeforeAppending) {
    ScratchDir dir;
    // Declared before the stream, so the stream is destroyed first and the old settings come back
    // after it.
    LsSmallPool pool(100);
    const auto path = dir / "spill.dummyfile";
    WfsLocalFileOutputStream out;
    ASSERT_EQ(out.open(lsText(path), 64), 0);
    ASSERT_EQ(out.write("head-", 5), 0);
    // The page holds 64 of the pool's 100 bytes. Another 64 would make 128, so the written page
    // has to go out to its file.
    LsSmallPool::squeeze(64);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "the written page was spilled to make room";
    EXPECT_EQ(lsFileContent(path), "head-");
    // This write must first bring back the five spilled bytes and then append at offset 5; 5 + 4
    // gives the length 9.
    EXPECT_EQ(out.write("tail", 4), 0);
    EXPECT_EQ(lsPageBytes(out.getLocalFileOutputStreamBuffer()), "head-tail");
    EXPECT_EQ(out.getLength(), 9u);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the spill file is removed once recovered";

    // A spill file replaced by a link is not read back.
    LsSmallPool::squeeze(64);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    const auto elsewhere = dir.write("elsewhere", "not the page");
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    LogCapture log;
    EXPECT_EQ(out.write("more", 4), -1);
    EXPECT_TRUE(log.contains("Failed to recover arrayBlock from " + path)) << log.text();
}

TEST(WfsLocalFileOutputStreamTest, ArrayOpenFailsWhenNoBufferCanBeHad) {
    ScratchDir dir;
    WfsLocalFileOutputStream out;
    LogCapture log;
    // One byte more than a buffer can hold makes the open itself fail, and the stream then takes
    // no writes.
    EXPECT_EQ(out.open(lsText(dir / "huge.dummyfile"), WdoIOBufferService::getBufferCapacity() + 1), -1);
    EXPECT_TRUE(log.contains("Failed to allocate buffer for blocklet arrayBlock " + (dir / "huge.dummyfile")));
    EXPECT_EQ(out.write("x", 1), -1);
}
