// The command base's stream wrappers and its copy of a store file to the local disk, over a
// file-system store on the namespace emulator whose open call hands out test streams: what
// each wrapper asks of the stream, the chunks a copy delivers, and what a copy does with
// the local places it is pointed at (directories, files, links, pipes).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/io/WfsIOOperation.h"
#include "wfs-client-nextarch/tests/TestFileStreams.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wfs-tools-nextarch/tests/WfsToolsNamespaceSuite.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoLoginUser.h"

namespace wfs_command_streams_test {

using namespace wfs_test_streams;
using wfs_tools_testing::text;
namespace fs = std::filesystem;

using wfs_tools_testing::BareCommand;

// An input stream that claims `claimed` bytes (when not negative) and fails its read number
// `failRead` (counting from 1; 0 never).
class ShapedInputStream : public TestInputStream {
public:
    ShapedInputStream(std::string data, std::shared_ptr<Journal> journal, int64_t claimed, int failRead)
        : TestInputStream(std::move(data), std::move(journal)), claimed_(claimed), failRead_(failRead) {}

    // Reads are counted from 1, so a failRead_ of 0 never matches. With 2, the first read goes
    // through, the second fails, and later ones would go through again.
    void read(Ctx ctx, char* buffer, int64_t length, int64_t& bytesRead) override {
        if (++reads_ == failRead_) {
            // The failure is reported twice, as the context's status and as a byte count of -1, so
            // a caller that checks either one notices it.
            ctx->setWfsStatus(WfsStatus::IOError("read failed on purpose"));
            bytesRead = -1;
            return;
        }
        TestInputStream::read(ctx, buffer, length, bytesRead);
    }
    // The base is asked even when its answer is replaced, so whatever else its call does still
    // happens. A claim of 0 counts as a claim; only a negative value means the real length.
    int64_t getFileLength(Ctx ctx) override {
        const auto real = TestInputStream::getFileLength(ctx);
        return claimed_ >= 0 ? claimed_ : real;
    }

private:
    int64_t claimed_;
    int failRead_;
    int reads_ = 0;
};

// The file the test streams stand for, shared by every open of one test.
struct StoreFile {
    std::string data;
    // Negative means that streams report the real length of data; a larger value makes a stream
    // that ends too early.
    int64_t claimed = -1;
    int failRead = 0;
    // Handed to every stream the open call creates; null stands for no failure.
    std::shared_ptr<WfsStatus> openFailure;
    // Tests put a new journal here to restart the counts. An open call takes the pointer when it
    // is constructed, so the exchange affects later opens only.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // Keeps the newest output stream alive, so that a test can look at its content after the
    // command has closed it.
    std::shared_ptr<TestOutputStream> lastWriter;
};

// Turns the shared StoreFile into streams: an input stream shaped by the file's settings, or an
// output stream that is remembered as lastWriter. Journal and failure are copied into the base's
// members at construction.
class ShapedOpenCall : public TestOpenCall {
public:
    ShapedOpenCall(std::shared_ptr<WdoOpenOptions> options, std::shared_ptr<StoreFile> file)
        : TestOpenCall(std::move(options)), file_(std::move(file)) {
        journal = file_->journal;
        failure = file_->openFailure;
    }

protected:
    std::shared_ptr<WfsFileInputStream> newInputStream() override {
        // The data is copied into the stream, so a test that changes file_->data afterwards
        // affects the next open and not this one.
        auto stream = std::make_shared<ShapedInputStream>(file_->data, journal, file_->claimed, file_->failRead);
        stream->openFailure = failure;
        return stream;
    }
    std::shared_ptr<WfsFileOutputStream> newOutputStream() override {
        auto stream = std::make_shared<TestOutputStream>(journal);
        stream->openFailure = failure;
        file_->lastWriter = stream;
        return stream;
    }

private:
    std::shared_ptr<StoreFile> file_;
};

class StreamIOOperation : public WfsIOOperation {
public:
    explicit StreamIOOperation(std::shared_ptr<StoreFile> file) : file_(std::move(file)) {}
    // The path is not looked at here, so "/src/f" and any other name open the same StoreFile. Each
    // open gets a call object of its own.
    std::shared_ptr<WdoOpenCall> openCall(std::shared_ptr<WdoStoreHandleCtx>,
                                          std::shared_ptr<WdoOpenOptions> options) override {
        return std::make_shared<ShapedOpenCall>(options, file_);
    }

private:
    std::shared_ptr<StoreFile> file_;
};

// The file-system store with the test streams' IO table in place of its own.
class StreamStore : public WfsStoreSystem {
public:
    using WfsStoreSystem::WfsStoreSystem;
    // Until the store is initialised the base's own table is returned, so init does not meet the
    // test's table. Afterwards opens go to io, while namespace calls such as listDirectory still
    // reach the emulator.
    std::shared_ptr<WdoIOOperation> getIOOperation() override {
        return isInitialized() ? io : WfsStoreSystem::getIOOperation();
    }
    // Must be set before the store is used for opens; once the store is initialised, a null here
    // would be returned as the table.
    std::shared_ptr<StreamIOOperation> io;
};

class WfsCommandStreamsTest : public wfs_tools_testing::NamespaceSuite {
protected:
    void SetUp() override {
        NamespaceSuite::SetUp();
        // A fatal assertion in the base's SetUp only leaves that function. Without this check the
        // store would be started on a suite that is not ready.
        if (HasFatalFailure()) {
            return;
        }
        auto config = storeConfig();
        auto store = std::make_shared<StreamStore>(config, config->storeUri);
        // Set before init, because getIOOperation switches over as soon as the store counts as
        // initialised.
        store->io = std::make_shared<StreamIOOperation>(file_);
        auto handle = store->createStoreHandleCtx(nullptr);
        store->init(handle, config->loginUser);
        // The outcome of init is read from the handle, so this is where a failed start shows up.
        ASSERT_TRUE(handle->isOk());
        store_ = store;
        // mkdtemp writes the generated name over the X's, so this has to be a modifiable array and
        // not a string literal.
        char pattern[] = "/tmp/wfs-local-copy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Runs even when SetUp stopped early; dir_ is then empty and there is nothing to remove.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        NamespaceSuite::TearDown();
    }

    // A missing file also yields an empty string, so a test that expects an empty file has to
    // check its existence separately. Links are followed.
    static std::string contentOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Repeats the alphabet. Since 8192 is not a multiple of 26 (315 * 26 = 8190), a lost, repeated
    // or swapped full chunk shifts the letters and is noticed when contents are compared.
    static std::string pattern(size_t n) {
        std::string data(n, '\0');
        for (size_t i = 0; i < n; ++i) {
            data[i] = static_cast<char>('a' + i % 26);
        }
        return data;
    }
    // Shorthand for readFile with a fixed source. The source's kind is not looked up but claimed
    // by sourceIsDirectory, and destinationIsDirectory selects directory mode, where the entry
    // goes inside the destination.
    std::shared_ptr<WfsStatus> copy(const std::string& destination, const std::string& entry, bool overwrite,
                                    bool sourceIsDirectory, bool destinationIsDirectory) {
        return command_.readFile(store_, text("/src/f"), text(destination), text(entry), overwrite, sourceIsDirectory,
                                 destinationIsDirectory);
    }
    // Counts in the current journal only, so the number starts again at 0 when a test replaces it.
    int opens() const { return file_->journal->count("in:open"); }

    BareCommand command_;
    std::shared_ptr<StoreFile> file_ = std::make_shared<StoreFile>();
    std::shared_ptr<WfsStoreSystem> store_;
    std::string dir_;
};

// Chunks hold at most 8192 bytes and the last one takes the rest: 20000 = 8192 + 8192 + 3616. An
// empty file delivers no chunk at all, so the callback cannot be relied on to run.
TEST_F(WfsCommandStreamsTest, ReadHandleDeliversTheFileInChunksAndClosesOnce) {
    struct Case {
        size_t length;
        std::vector<size_t> chunks;
    } cases[] = {{0, {}}, {100, {100}}, {8192, {8192}}, {10000, {8192, 1808}}, {20000, {8192, 8192, 3616}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        file_->data = pattern(c.length);
        file_->journal = std::make_shared<Journal>();
        std::vector<size_t> chunks;
        std::string got;
        auto status = command_.readHandle(store_, text("/src/f"), [&](const std::string& chunk) {
            chunks.push_back(chunk.size());
            got += chunk;
            return WfsStatus::OK();
        });
        EXPECT_TRUE(status->isOk()) << status->toString();
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(got, file_->data);
        // The reading ends when the announced length is reached, not with an extra read that
        // returns nothing. A full 8192 bytes therefore needs one read, and an empty file none.
        EXPECT_EQ(file_->journal->count("in:read"), static_cast<int>(c.chunks.size())) << "no read after the length";
        EXPECT_EQ(file_->journal->count("in:close"), 1);
    }
}

// Data that arrived before a failure has already gone to the callback, so a consumer has to
// discard it itself when the status is not OK. The stream is closed once in both failures.
TEST_F(WfsCommandStreamsTest, ReadHandleFailsOnAShortStreamAndOnAFailedRead) {
    file_->data = pattern(5000);
    file_->claimed = 10000;  // the stream ends before its length
    std::string got;
    const auto collect = [&](const std::string& chunk) {
        got += chunk;
        return WfsStatus::OK();
    };
    auto status = command_.readHandle(store_, text("/src/f"), collect);
    EXPECT_EQ(status->getCode(), WfsCode::IOError) << status->toString();
    EXPECT_EQ(status->getMessage(), "the stream ended after 5000 of 10000 bytes");
    EXPECT_EQ(got, file_->data);
    EXPECT_EQ(file_->journal->count("in:close"), 1);

    file_->data = pattern(20000);
    // The claim is taken back, so the failed read is the only fault in this second half.
    file_->claimed = -1;
    file_->failRead = 2;
    file_->journal = std::make_shared<Journal>();
    got.clear();
    status = command_.readHandle(store_, text("/src/f"), collect);
    EXPECT_EQ(status->getCode(), WfsCode::IOError);
    EXPECT_EQ(status->getMessage(), "read failed on purpose");
    EXPECT_EQ(got.size(), 8192u) << "the chunk before the failure was delivered";
    EXPECT_EQ(file_->journal->count("in:close"), 1);
}

// 30000 bytes would take four chunks. The callback refuses the second, and its own status becomes
// the result, so a consumer can stop the reading for a reason of its choice.
TEST_F(WfsCommandStreamsTest, ACallbackFailureEndsTheReading) {
    file_->data = pattern(30000);
    int calls = 0;
    auto status = command_.readHandle(store_, text("/src/f"), [&](const std::string&) {
        return ++calls == 2 ? WfsStatus::IOError("the sink is full") : WfsStatus::OK();
    });
    EXPECT_EQ(status->getMessage(), "the sink is full");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(file_->journal->count("in:read"), 2) << "nothing is read after the failure";
    EXPECT_EQ(file_->journal->count("in:close"), 1);
}

TEST_F(WfsCommandStreamsTest, OpenFailurePassesThrough) {
    file_->openFailure = std::make_shared<WfsStatus>(WfsCode::FileNotFound, "no such file");
    bool called = false;
    auto status = command_.readHandle(store_, text("/src/f"), [&](const std::string&) {
        called = true;
        return WfsStatus::OK();
    });
    EXPECT_FALSE(status->isOk());
    // Searches within the message and does not compare it whole, as the layers in between may add
    // text of their own.
    EXPECT_NE(status->getMessage().find("no such file"), std::string::npos) << status->toString();
    EXPECT_FALSE(called);
    EXPECT_EQ(file_->journal->count("in:read"), 0);
}

// Follows one context through its life: openWriter fills it, append and close take it, and the
// reader calls work the same way with a context of their own.
TEST_F(WfsCommandStreamsTest, WriterWrappersSendTheirValues) {
    std::shared_ptr<WdoIOContext> io;
    auto status = command_.openWriter(store_, text("/dst/f"), io, 1, 0640, true, 3, 1048576);
    ASSERT_TRUE(status->isOk()) << status->toString();
    ASSERT_TRUE(io);
    const auto entries = file_->journal->entries();
    ASSERT_FALSE(entries.empty());
    // The journal prints the mode in decimal: octal 0640 is 6 * 64 + 4 * 8 = 416.
    EXPECT_NE(entries[0].find("flag=1 permission=416 createParent=1 replication=3 blockSize=1048576"),
              std::string::npos)
        << entries[0];
    ASSERT_TRUE(command_.append(store_, io, "hello ", 6)->isOk());
    ASSERT_TRUE(command_.append(store_, io, "world", 5)->isOk());
    ASSERT_TRUE(command_.close(store_, io)->isOk());
    ASSERT_TRUE(file_->lastWriter);
    EXPECT_EQ(file_->lastWriter->content(), "hello world");

    // Set before openReader, since the stream takes its copy of the data when it is created.
    file_->data = "0123456789";
    std::shared_ptr<WdoIOContext> reader;
    ASSERT_TRUE(command_.openReader(store_, text("/src/f"), reader)->isOk());
    int64_t length = -1;
    ASSERT_TRUE(command_.getFileLength(store_, reader, length)->isOk());
    EXPECT_EQ(length, 10);
    char buffer[4];
    int got = -1;
    ASSERT_TRUE(command_.read(store_, reader, buffer, 4, got)->isOk());
    EXPECT_EQ(got, 4);
    // The buffer has no terminating zero, so the string is built with an explicit length.
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_TRUE(command_.close(store_, reader)->isOk());
}

TEST_F(WfsCommandStreamsTest, ListFormSharesTheEntriesAndTheOkStatus) {
    inodes(R"([{"path": "/d", "isDir": true}, {"path": "/d/a", "length": 1}, {"path": "/d/b", "length": 2}])");
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>> entries;
    auto status = command_.listDirectory(store_, text("/d"), false, false, entries);
    // This compares pointers: a successful call returns the shared OK object itself and not an
    // equal copy.
    EXPECT_EQ(status, WfsStatus::OK());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 2u);

    // A null start value shows that a failed listing leaves the output alone and does not hand out
    // an empty list.
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>> untouched;
    status = command_.listDirectory(store_, text("/missing"), false, false, untouched);
    EXPECT_EQ(status->getCode(), WfsCode::FileNotFound);
    EXPECT_FALSE(untouched);
}

TEST_F(WfsCommandStreamsTest, ReadFileWritesWhereTheDestinationPoints) {
    file_->data = pattern(10000);
    // An existing directory as a file destination receives the entry.
    ASSERT_TRUE(copy(dir_, "f", false, false, false)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/f"), file_->data);
    // A missing destination ending with '/' is made as the parent.
    ASSERT_TRUE(copy(dir_ + "/new/", "g", false, false, false)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/new/g"), file_->data);
    // A plain missing destination is the file itself, its parents made.
    ASSERT_TRUE(copy(dir_ + "/a/b/c", "ignored", false, false, false)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/a/b/c"), file_->data);
    // Directory mode makes the destination and puts the entry inside.
    ASSERT_TRUE(copy(dir_ + "/into", "h", false, false, true)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/into/h"), file_->data);
    // An empty store file leaves an empty local file.
    file_->data.clear();
    // With a missing destination and no entry name, the destination is the file. The checks that
    // follow test for the file itself, because contentOf would also be empty if it had not been
    // created.
    ASSERT_TRUE(copy(dir_ + "/empty", "", false, false, false)->isOk());
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/empty"));
    EXPECT_EQ(fs::file_size(dir_ + "/empty"), 0u);
}

// While it lives, writes of this process past `bytes` fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Has to come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // which would take the whole test run with it.
        handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is changed. The hard limit stays where it was, so the destructor can
        // raise the soft one again without special rights.
        lowered.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Goes back in reverse order: the limit is lifted while the signal is still ignored, so there
    // is no moment with a low limit and the default handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, handler_);
    }
    // Tells whether the limit was really lowered; without it a test could pass or fail for the
    // wrong reason.
    bool set() const { return set_; }

private:
    rlimit saved_{};
    sighandler_t handler_ = SIG_DFL;
    bool set_ = false;
};

// A copy that cannot be completed is no copy: it fails, and the partial local file is gone.
TEST_F(WfsCommandStreamsTest, ReadFileFailsAndRemovesAPartialCopy) {
    struct Case {
        std::string name;
        size_t size;
        int64_t claimed;
        int failRead;
        rlim_t limit;  // 0: none
        int code;
        std::string message;
    };
    constexpr int kIoError = static_cast<int>(WfsCode::IOError);
    // Each row breaks the copy at another place: the stream ends early, the second read fails
    // after 8192 bytes were delivered, or the local file may not grow past 4096 of its 10000
    // bytes.
    const Case cases[] = {
        {"short stream", 5000, 10000, 0, 0, kIoError, "the stream ended after 5000 of 10000 bytes"},
        // The read's own status, as the store layer's read call passed it on (its IO error).
        {"failed read", 20000, -1, 2, 0, 3005, "read failed on purpose"},
        {"failed local write", 10000, -1, 0, 4096, 3005, "Failed to write the local destination file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file_->data = pattern(c.size);
        file_->claimed = c.claimed;
        file_->failRead = c.failRead;
        const std::string destination = dir_ + "/copy";
        std::shared_ptr<WfsStatus> status;
        if (c.limit > 0) {
            // The limit holds for the whole process, so it lives just as long as the copy and is
            // gone before the checks run.
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.set());
            status = copy(destination, "", false, false, false);
        } else {
            status = copy(destination, "", false, false, false);
        }
        EXPECT_EQ(status->code, c.code) << status->toString();
        EXPECT_EQ(status->getMessage().rfind(c.message, 0), 0u) << status->getMessage();
        // symlink_status looks at the name itself, so even a dangling link left under that name
        // would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(destination))) << "the partial copy stays behind";
        // Goes further than the check above: nothing may remain under another name either, such as
        // a temporary file.
        EXPECT_TRUE(fs::is_empty(dir_));
    }
    // A copy that completes keeps its file.
    file_->data = pattern(10000);
    file_->claimed = -1;
    file_->failRead = 0;
    ASSERT_TRUE(copy(dir_ + "/copy", "", false, false, false)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/copy"), file_->data);
}

// Covers what may already stand at the destination: a file with and without overwrite, a file
// where directory mode needs a directory, and a directory where a file is wanted.
TEST_F(WfsCommandStreamsTest, ReadFileRefusesOrReplacesWhatIsThere) {
    file_->data = "new content";
    std::ofstream(dir_ + "/old") << "old content";
    auto status = copy(dir_ + "/old", "", false, false, false);
    EXPECT_EQ(status->code, 4111);
    EXPECT_EQ(status->getMessage(), dir_ + "/old exists already");
    EXPECT_EQ(contentOf(dir_ + "/old"), "old content");
    // The destination is judged before the source is opened, so a refused copy costs no read from
    // the store.
    EXPECT_EQ(opens(), 0) << "the store is not read";

    ASSERT_TRUE(copy(dir_ + "/old", "", true, false, false)->isOk());
    EXPECT_EQ(contentOf(dir_ + "/old"), "new content");

    status = copy(dir_ + "/old", "x", false, false, true);
    EXPECT_EQ(status->code, 4111);
    EXPECT_EQ(status->getMessage(), dir_ + "/old exists as a file already");

    // Without an entry name a directory destination names no file: it is kept, whatever the
    // overwrite flag says.
    fs::create_directory(dir_ + "/keep");
    std::ofstream(dir_ + "/keep/inside") << "kept";
    status = copy(dir_ + "/keep", "", true, false, false);
    EXPECT_EQ(status->code, 3005);
    EXPECT_EQ(status->getMessage(), "Cannot create the local destination file.");
    EXPECT_EQ(contentOf(dir_ + "/keep/inside"), "kept");

    // Directory mode with a directory source makes only the directory.
    const int before = opens();
    ASSERT_TRUE(copy(dir_ + "/tree", "sub", false, true, true)->isOk());
    EXPECT_TRUE(fs::is_directory(dir_ + "/tree/sub"));
    // The mask drops the set-id and sticky bits, leaving rwxr-xr-x to compare.
    EXPECT_EQ(fs::status(dir_ + "/tree/sub").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    EXPECT_EQ(opens(), before);
    // A regular file now has the name that the directory should get, so creating the directory
    // fails.
    std::ofstream(dir_ + "/tree/file") << "x";
    EXPECT_EQ(copy(dir_ + "/tree", "file", false, true, true)->getMessage(), "mkdir error");
}

// The pipe has no reader, so opening it for writing in the usual blocking way would hang the test.
// Finishing at all is part of the proof that the copy judges the name without opening it.
TEST_F(WfsCommandStreamsTest, ReadFileNeverFollowsALinkNorOpensAPipe) {
    file_->data = "store bytes";
    const std::string outside = dir_ + "/outside";
    std::ofstream(outside) << "precious";
    fs::create_symlink(outside, dir_ + "/link");
    // The target does not exist. A check that follows links would call this destination free, and
    // creating the file would then make "/nowhere".
    fs::create_symlink(dir_ + "/nowhere", dir_ + "/dangling");
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);

    for (const char* name : {"/link", "/dangling", "/pipe"}) {
        SCOPED_TRACE(name);
        auto status = copy(dir_ + name, "", false, false, false);
        EXPECT_EQ(status->code, 4111) << status->toString();
        EXPECT_EQ(status->getMessage(), dir_ + name + " exists already");
    }
    EXPECT_FALSE(fs::exists(dir_ + "/nowhere")) << "a dangling link's target is not created";
    EXPECT_EQ(contentOf(outside), "precious");

    // Overwrite replaces the link or pipe itself by a new regular file.
    for (const char* name : {"/link", "/dangling", "/pipe"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(copy(dir_ + name, "", true, false, false)->isOk());
        // Looks at the name without following it; is_regular_file on the plain path would also be
        // true for a link that still points to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ + name)));
        EXPECT_EQ(contentOf(dir_ + name), "store bytes");
    }
    // Had the copy written through the link, these bytes would now be the store's.
    EXPECT_EQ(contentOf(outside), "precious");
    EXPECT_FALSE(fs::exists(dir_ + "/nowhere"));

    // A link to a directory is not taken for the directory.
    fs::create_directory(dir_ + "/realdir");
    fs::create_directory_symlink(dir_ + "/realdir", dir_ + "/dirlink");
    // Directory mode refuses the link although it leads to a real directory, since following it
    // would put the entry outside the destination that was named.
    EXPECT_EQ(copy(dir_ + "/dirlink", "e", false, false, true)->code, 4111);
    EXPECT_TRUE(fs::is_empty(dir_ + "/realdir"));
}

// An entry has to be a single plain name. Parent steps, separators, "." and absolute paths are
// refused with InvalidArgument before the source is opened or anything is created.
TEST_F(WfsCommandStreamsTest, EntryNamesCannotLeaveTheDestination) {
    file_->data = "x";
    fs::create_directory(dir_ + "/target");
    for (const char* entry : {"../escape", "a/b", "..", ".", "/abs"}) {
        SCOPED_TRACE(entry);
        auto status = copy(dir_ + "/target", entry, false, false, true);
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument) << status->toString();
    }
    // This is where "../escape" would land when resolved from inside "/target".
    EXPECT_FALSE(fs::exists(dir_ + "/escape"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/target"));
    EXPECT_EQ(opens(), 0);
}

}  // namespace wfs_command_streams_test
