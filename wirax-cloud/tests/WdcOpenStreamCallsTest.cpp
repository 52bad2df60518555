// The object store's open call and stream IO calls, through the store's tables and perform
// on the object-store emulator. The status of the opened object is the emulator's; the
// streams under the reader and writer are in-memory doubles that record what the open
// chose for them (length, columnar profile, writer mode, storage class, start position).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/io/WdcAbstractReader.h"
#include "wirax-cloud/core/io/WdcAbstractWriter.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoAppendObjectCall.h"
#include "wirax-store/core/WdoCloseCall.h"
#include "wirax-store/core/WdoFlushCall.h"
#include "wirax-store/core/WdoGetFileLengthCall.h"
#include "wirax-store/core/WdoGetFinalizeReplyCall.h"
#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoPreadCall.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoPreadvCall.h"
#include "wirax-store/core/WdoReadCall.h"
#include "wirax-store/core/WdoSeekCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"
#include "wirax-store/core/WdoTellCall.h"
#include "wirax-store/core/WdoWriteCall.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

using wirax::testing::callStr;

// What the open handed to the stream constructors, and the streams' own traffic.
struct StreamLog {
    // Guards the event list, the gate, the closes and the flush count, which stream threads and
    // the test thread both touch. The values recorded during an open are written without it, on
    // the thread that performs the open.
    std::mutex mutex;
    std::condition_variable changed;
    // The factory lambdas set these, so they name the stream kind the last open picked. They keep
    // their value until another open overwrites them or a test clears them.
    std::string readerKind, writerKind;
    // A null pointer is recorded as "<null>", which keeps it apart from an empty string. The s3
    // case with storage class "0" relies on that, since it expects "".
    std::string storageClass, checksum;
    // Both start at -1 because 0 is a real answer: an append to a missing object must report start
    // position 0, and an untouched field must not pass for it.
    int64_t fileLength = -1, startPosition = -1;
    // Starts at a value no test expects, so a later 0 or empty optional can only have come from
    // the appendable writer's factory call.
    std::optional<uint64_t> startCrc64 = 99;
    bool columnar = false, appendableObject = false, forbidOverwrite = false;
    // Zero lets init succeed. Any other value becomes the error code that the double sets on the
    // context, so a test can fail a stream after its status was found.
    int readerInitCode = 0, writerInitCode = 0;
    std::map<std::string, std::string> objects;  // path -> bytes the reader serves
    std::vector<std::string> events;             // "read <offset>", in order
    bool gateClosed = false;                     // reads wait while it is closed
    // The stream-wide calls: what the sides were asked, and the failures they answer with.
    std::vector<std::string> closes;  // "writer <completeFile>" / "reader", in order
    int flushes = 0;
    int writerCloseCode = 0;
    int flushCode = 0;

    // The condition variable has two kinds of waiter, reads held at the gate and a test waiting
    // for events, so notify_one could wake the wrong one and leave the other asleep.
    void note(const std::string& event) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    // Waiting releases the mutex, so while one read is held here another can still note its event
    // and the test can still open the gate.
    void waitGate() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !gateClosed; });
    }
    // A read that has passed waitGate is not called back by closing the gate. Tests therefore
    // close it before they start the read they want to hold.
    void setGate(bool closed) {
        std::lock_guard<std::mutex> guard(mutex);
        gateClosed = closed;
        changed.notify_all();
    }
    // Returns false after five seconds instead of blocking for good, so a read that does not start
    // fails the test. The count covers everything since the list was last cleared, which is why
    // tests clear it first.
    bool waitForEvents(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
};

// Serves an object's bytes from memory. It holds the log by reference, so the log has to outlive
// each stream built on it; the fixture owns the log for that reason.
struct FakeReader : WdcAbstractReader {
    StreamLog& log;
    std::string data;
    explicit FakeReader(StreamLog& log) : log(log) {}
    void init(Ctx ctx, std::shared_ptr<std::string> path, int64_t fileLength, bool columnar) override {
        log.fileLength = fileLength;
        log.columnar = columnar;
        // The length and the profile are recorded before this point, so a test can still see what
        // the open passed when init fails. The data stays empty in that case.
        if (log.readerInitCode != 0) {
            ctx->setError(log.readerInitCode, "The specified key does not exist.");
            return;
        }
        // The bytes are copied here, so an object has to be put before the open; a later put does
        // not reach a reader that is already initialised.
        data = log.objects[path ? *path : ""];
    }
    // The offset arrives from the caller and no position is kept here. Sequential and positional
    // reads therefore leave the same "read <offset>" event, and tests tell them apart by the
    // offset.
    void read(Ctx ctx, int64_t offset, int64_t length, char* buffer) override { pread(ctx, offset, length, buffer); }
    void pread(Ctx ctx, int64_t offset, int64_t length, char* buffer) override {
        // Noted before the gate, so an event means the read has begun, not that it has finished.
        // Tests depend on this order to know that a read is running while it is held.
        log.note("read " + std::to_string(offset));
        log.waitGate();
        // There are no short reads: the whole range must lie inside the data. With 10 bytes,
        // offset 8 and length 2 end at 10 and pass, while length 3 ends at 11 and fails with the
        // buffer untouched.
        if (offset + length > static_cast<int64_t>(data.size())) {
            ctx->setError(5000, "stream failed");
            return;
        }
        std::memcpy(buffer, data.data() + offset, static_cast<size_t>(length));
    }
    void preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges) override {
        // Each range passes through pread, so each one notes its own event and stops at the gate.
        // An error in one range does not stop the ones after it.
        for (auto& r : ranges) pread(ctx, r->offset, r->length, r->buffer);
    }
    void close(Ctx) override {
        std::lock_guard<std::mutex> guard(log.mutex);
        log.closes.push_back("reader");
    }
    // Answers with the size of the bytes held, whatever the arguments are. A length supplied at
    // open time, such as 77, shows up only in the log.
    int64_t updateFileSizeIfNeed(Ctx, int64_t, int64_t) override { return static_cast<int64_t>(data.size()); }
};

// Takes writes into memory and records the options, flushes and closes it is given. Nothing it
// receives is sent to the emulator.
struct FakeWriter : WdcAbstractWriter {
    StreamLog& log;
    std::string written;
    explicit FakeWriter(StreamLog& log) : log(log) {}
    void init(Ctx ctx, StringPtr, StringPtr storageClass, StringPtr checksum, bool, StringPtr) override {
        log.storageClass = storageClass ? *storageClass : "<null>";
        log.checksum = checksum ? *checksum : "<null>";
        // Set last, so the storage class and checksum are on record even for an open that is made
        // to fail.
        if (log.writerInitCode != 0) ctx->setError(log.writerInitCode, "Access Denied");
    }
    void write(Ctx, const char* data, int64_t length) override { written.append(data, static_cast<size_t>(length)); }
    void flush(Ctx ctx) override {
        std::lock_guard<std::mutex> guard(log.mutex);
        // Counted before the failure is set, so a flush that fails is counted as well.
        ++log.flushes;
        if (log.flushCode != 0) ctx->setError(log.flushCode, "flush failed");
    }
    void directUpload(Ctx, const char*, int64_t) override {}
    void close(Ctx ctx, bool completeFile) override {
        std::lock_guard<std::mutex> guard(log.mutex);
        // Recorded before the error is set: a failing close still leaves "writer 1" in the log,
        // which proves that the call reached the writer.
        log.closes.push_back(std::string("writer ") + (completeFile ? "1" : "0"));
        if (log.writerCloseCode != 0) ctx->setError(log.writerCloseCode, "close failed");
    }
    void cleanUp() override {}
    std::shared_ptr<WdoGetFinalizeReplyResult> getFinalizeReply() override {
        // An empty but non-null reply is enough, because the tests only check whether a reply gets
        // through to the caller.
        return std::make_shared<WdoGetFinalizeReplyResult>();
    }
};

// Runs opens against the emulator while the process-wide stream factory hands out the doubles
// above. The emulator decides what exists and how long it is; the bytes that are read come from
// the log.
class WdcOpenStreamCallsTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    // The factory is a singleton and the lambdas capture this fixture, so they must be taken out
    // again in TearDown. Left in place, they would point into a destroyed fixture when the next
    // test opens a stream.
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        auto& f = WdcIoStreamFactory::instance();
        f.commonReader = [this](auto, auto, auto) {
            log_.readerKind = "common";
            return std::make_shared<FakeReader>(log_);
        };
        f.appendableReader = [this](auto, auto, auto, auto) {
            log_.readerKind = "appendable";
            return std::make_shared<FakeReader>(log_);
        };
        // Only the flushable and appendable writers receive a start position. An open that picks
        // another writer leaves the earlier value in the log.
        f.flushableWriter = [this](auto, auto, auto, auto, int64_t start) {
            log_.writerKind = "flushable";
            log_.startPosition = start;
            return std::make_shared<FakeWriter>(log_);
        };
        // The CRC is an optional, so the log can tell a checksum of 0 from none at all. The last
        // argument says whether the target is a real appendable object.
        f.appendableWriter = [this](auto, auto, int64_t start, std::optional<uint64_t> crc, bool appendable) {
            log_.writerKind = "appendable";
            log_.startPosition = start;
            log_.startCrc64 = crc;
            log_.appendableObject = appendable;
            return std::make_shared<FakeWriter>(log_);
        };
        f.commonWriter = [this](auto, auto, auto, auto, bool forbid) {
            log_.writerKind = "common";
            log_.forbidOverwrite = forbid;
            return std::make_shared<FakeWriter>(log_);
        };
        f.magicWriter = [this](auto, auto, auto, auto, auto, auto, auto) {
            log_.writerKind = "magic";
            return std::make_shared<FakeWriter>(log_);
        };
    }
    // Puts back the complete factory, including a creator that a test replaced or set to null.
    void TearDown() override { WdcIoStreamFactory::instance() = saved_; }

    std::shared_ptr<WdoStore> store(const std::string& scheme, std::map<std::string, std::string> settings = {}) {
        return wirax::testing::objectStore(scheme, emulator().endpoint(), std::move(settings));
    }

    // Stores the object twice: on the emulator, where an open finds its status, and in the log,
    // from where FakeReader serves it. Both are needed for a read to find the object and return
    // its bytes.
    void put(const std::string& scheme, const std::string& key, const std::string& body) {
        // Signers are picked by position in the table: entry 0 for kvy, entry 3 for any other
        // scheme.
        const auto& signer = wirax::testing::kCallSigners[scheme == "kvy" ? 0 : 3];
        auto status = wirax::testing::rawPut(wirax::testing::callOptions(emulator().endpoint(), signer), key, body, {});
        // A fatal assertion leaves only this helper. The test body carries on, but without the log
        // entry, so its reads would find an empty object.
        ASSERT_EQ(status->code, 0) << status->toString();
        log_.objects[scheme + "://test-bucket/" + key] = body;
    }

    // Tests take one reading before and one after an open and compare the two, so requests made
    // earlier do not matter.
    size_t heads() const { return emulator().journal().countMethod("HEAD"); }

    // The context is kept beside the stream because a refused open has no stream, and its code and
    // message can then be read only from the context.
    struct Opened {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdcIOContext> io;
        std::string message() const {
            auto m = ctx->getErrMsg();
            // A missing message becomes "", so callers can compare or search it without a null
            // check.
            return m ? *m : "";
        }
    };

    // Follows the path a caller takes: a context with no stream yet, options, call, perform, and
    // the stream from the call's result. The stream in the returned pair is null when the open is
    // refused.
    Opened open(const std::shared_ptr<WdoStore>& s, const std::string& path, int32_t flags,
                std::map<std::string, std::string> keys = {}) {
        auto io = s->getIOOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = io->openOptions(ctx);
        options->path = callStr(path);
        options->flags = flags;
        // Set after path and flags, as string pairs. This is how the tests pass a supplied status,
        // a storage class, a uuid or a read policy.
        for (const auto& [k, v] : keys) options->setString(k, v);
        auto call = io->openCall(ctx, options);
        // ASSERT_TRUE returns without a value and so cannot be used in a function that returns
        // one. The check is therefore non-fatal, and the next line leaves by hand.
        EXPECT_TRUE(call);
        if (!call) return {ctx, nullptr};
        s->perform(ctx, call);
        // A null result stays null through the cast, so a failed open needs no separate branch.
        return {ctx, std::dynamic_pointer_cast<WdcIOContext>(call->result)};
    }

    // Belongs to the base fixture, so it is destroyed after the members of a derived fixture,
    // among them streams whose doubles refer to it.
    StreamLog log_;
    // Initialised when the fixture is constructed, before SetUp replaces the creators, so it holds
    // the factory as it was.
    WdcIoStreamFactory saved_ = WdcIoStreamFactory::instance();
};

// The flag rules against what lies at the path: an existing file, a missing object, a
// directory (a key below it). Every case fetches the status at most once.
TEST_F(WdcOpenStreamCallsTest, FlagsAndExistenceDecideWhatOpens) {
    struct Case {
        int32_t flags;
        const char* target;  // "file", "missing" or "dir"
        int code;
        const char* message;  // expected start of the message
        const char* stream;   // "reader", "writer" or "none"
        // A ceiling on HEAD requests, not an exact count. Bad flags must cost none and an existing
        // file at most one; up to three are allowed where no object lies at the key itself.
        size_t maxHeads;
    } cases[] = {
        {0, "file", 4001, "open flags not supported", "none", 0},
        {-1, "file", 4001, "open flags not supported", "none", 0},
        {262143, "file", 4001, "open flags not supported", "none", 0},
        {0x10000, "file", 0, "", "reader", 1},
        {0x10000, "missing", 3001, "open failed, get file internal error:", "none", 3},
        {0x10000, "dir", 4119, "open failed, path is not a file: kvy://test-bucket/fl/dir", "none", 3},
        {8, "file", 0, "", "none", 1},
        {8, "missing", 3001, "open failed, get file internal error:", "none", 3},
        {2, "missing", 3001, "open failed, get file internal error:", "none", 3},
        {1, "file", 4111, "open failed, because file already exists, path: kvy://test-bucket/fl/file", "none", 1},
        {1, "missing", 0, "", "writer", 3},
        {3, "dir", 4119, "wobj_open failed, path is not a file: kvy://test-bucket/fl/dir", "none", 3},
        {3, "file", 0, "", "writer", 1},
        {0x8000 | 0x1, "dir", 0, "", "writer", 3},
    };
    // One store serves all rows. That works because no row changes the emulator: the writers are
    // doubles, so "missing" is still missing after a write open.
    auto s = store("kvy");
    put("kvy", "fl/file", "0123456789");
    // There is no object at fl/dir; it counts as a directory only because this key lies below it.
    put("kvy", "fl/dir/inner", "x");
    for (const auto& c : cases) {
        const std::string path = std::string("kvy://test-bucket/fl/") + c.target;
        const size_t before = heads();
        auto opened = open(s, path, c.flags);
        const std::string label = std::to_string(c.flags) + " on " + c.target;
        EXPECT_EQ(opened.ctx->getStatus()->code, c.code) << label << ": " << opened.message();
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // empty text of the successful rows matches any message, so those rows rest on the code
        // alone.
        EXPECT_EQ(opened.message().rfind(c.message, 0), 0u) << label << ": " << opened.message();
        // "none" means that no stream came back. That is also right for flags 8 on a file, which
        // succeeds with code 0 and opens nothing.
        const std::string stream = !opened.io ? "none" : opened.io->reader ? "reader" : "writer";
        EXPECT_EQ(stream, c.stream) << label;
        EXPECT_LE(heads() - before, c.maxHeads) << label;
        if (opened.io) {
            // The qualified name reads the member of the base class. Both views of the stream have
            // to agree on which side is open.
            EXPECT_EQ(!!opened.io->reader, !!opened.io->WdoIOContext::reader) << label;
            EXPECT_EQ(!!opened.io->writer, !!opened.io->WdoIOContext::writer) << label;
            // No uuid was supplied, so the stream got one of its own; 36 is the length of a UUID
            // in text form, 32 hex digits and 4 hyphens.
            EXPECT_TRUE(opened.io->streamUuid && opened.io->streamUuid->size() == 36) << label;
        }
    }
    // 262142 is the largest accepted value (a write open with the append bit).
    auto largest = open(s, "kvy://test-bucket/fl/file", 262142);
    // Just one below the refused 262143. The check is only that the flags are not rejected; how
    // the open ends otherwise is left open.
    EXPECT_NE(largest.message(), "open flags not supported");
}

// The columnar profile needs two things: a policy that asks for it and the store's profile switch.
// "random" is columnar with the switch on and not with it off, and "columnar, parquet" shows that
// a list of policies is accepted.
TEST_F(WdcOpenStreamCallsTest, AReadOpenHandsTheStatusAndReadPolicyToTheReader) {
    struct Case {
        const char* policy;
        bool profileEnabled;
        bool columnar;
    } cases[] = {
        {"sequential", true, false}, {"random", true, true}, {"columnar, parquet", true, true},
        {"vector", true, true},      {"orc", true, true},    {"random", false, false},
        {"", true, false},
    };
    put("kvy", "rp/obj", "0123456789abc");
    for (const auto& c : cases) {
        // The switch is a store setting while the policy is an open option, so each row builds its
        // own store.
        auto s = store("kvy", {{"fs.wdo.read.profile.enable", c.profileEnabled ? "true" : "false"}});
        auto opened = open(s, "kvy://test-bucket/rp/obj", 0x10000, {{"fs.option.openfile.read.policy", c.policy}});
        ASSERT_TRUE(opened.ctx->isOk()) << opened.message();
        EXPECT_EQ(log_.columnar, c.columnar) << c.policy << " profile " << c.profileEnabled;
        // Thirteen is the size of the body put above, ten digits and three letters. It comes from
        // the emulator's status, as no length was supplied.
        EXPECT_EQ(log_.fileLength, 13);
        EXPECT_EQ(log_.readerKind, "common");
    }
    // A caller-supplied uuid names the stream.
    auto s = store("kvy");
    auto named = open(s, "kvy://test-bucket/rp/obj", 0x10000, {{"WDO_OPEN_OPTS_READ_WRITE_UUID", "stream-7"}});
    ASSERT_TRUE(named.io);
    // The supplied name is taken as it is, with no demand that it look like a UUID.
    EXPECT_EQ(*named.io->streamUuid, "stream-7");
    // An object that may grow is read through the appendable reader.
    auto appending = store("kvy", {{"fs.wdo.append.enable", "true"}});
    // The same object as before, so only the store setting can have changed the reader kind.
    ASSERT_TRUE(open(appending, "kvy://test-bucket/rp/obj", 0x10000).io);
    EXPECT_EQ(log_.readerKind, "appendable");
}

TEST_F(WdcOpenStreamCallsTest, ASuppliedStatusIsTrustedAndSavesTheRequest) {
    auto s = store("kvy");
    // File type "1" makes the supplied status a directory. Nothing is stored under sup/none, so a
    // refusal as a directory rather than as missing shows that the supplied status was used.
    const std::map<std::string, std::string> dir = {{"WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", "true"},
                                                    {"WDO_OPEN_OPTS_FILE_TYPE", "1"}};
    size_t before = heads();
    auto refused = open(s, "kvy://test-bucket/sup/none", 0x10000, dir);
    EXPECT_EQ(refused.ctx->getStatus()->code, 4119);
    EXPECT_EQ(refused.message(), "open failed, path is not a file: kvy://test-bucket/sup/none");
    EXPECT_EQ(heads(), before);

    // With forbid-overwrite added, the same status is judged later, while the reader is opened.
    // The code stays 4119, but the message now comes from that step.
    auto forbidding = dir;
    forbidding["WDO_CREATE_OPTS_IS_FORBID_OVERWRITE"] = "true";
    auto late = open(s, "kvy://test-bucket/sup/none", 0x10000, forbidding);
    EXPECT_EQ(late.ctx->getStatus()->code, 4119);
    EXPECT_EQ(late.message(), "open reader failed, internal error:open path fileType failed");

    // With a supplied status flags 1 always find an existing object.
    auto exists = open(s, "kvy://test-bucket/sup/none", 1, {{"WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", "true"}});
    // No file type was supplied here, and the path still counts as an existing file, so the create
    // is refused although the emulator has no such object.
    EXPECT_EQ(exists.ctx->getStatus()->code, 4111);
    EXPECT_EQ(heads(), before);

    // The supplied length is what the reader is given.
    auto read = open(s, "kvy://test-bucket/sup/none", 0x10000,
                     {{"WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", "true"}, {"WDO_OPEN_OPTS_FILE_LENGTH", "77"}});
    ASSERT_TRUE(read.ctx->isOk()) << read.message();
    // The number is passed on as supplied; nothing compares it with the emulator, and the HEAD
    // count stays where it was.
    EXPECT_EQ(log_.fileLength, 77);
    EXPECT_EQ(heads(), before);
}

TEST_F(WdcOpenStreamCallsTest, ForbidOverwriteMovesTheStatusFetchIntoTheReader) {
    auto s = store("kvy");
    const size_t before = heads();
    auto missing = open(s, "kvy://test-bucket/fo/none", 0x10000, {{"WDO_CREATE_OPTS_IS_FORBID_OVERWRITE", "true"}});
    // The same code as a missing file without the option, where the text begins "open failed, get
    // file internal error:". Only the message shows which step made the fetch.
    EXPECT_EQ(missing.ctx->getStatus()->code, 3001);
    EXPECT_EQ(missing.message().rfind("open reader failed, internal error:open path FileStatus failed, msg: ", 0), 0u)
        << missing.message();
    EXPECT_FALSE(missing.io);
    // The fetch is moved, not saved: at least one HEAD still goes out.
    EXPECT_GE(heads() - before, 1u);
    // A write open with forbid-overwrite asks for nothing and tells the writer.
    const size_t writeBefore = heads();
    auto written = open(s, "kvy://test-bucket/fo/new", 1, {{"WDO_CREATE_OPTS_IS_FORBID_OVERWRITE", "true"}});
    ASSERT_TRUE(written.ctx->isOk()) << written.message();
    EXPECT_EQ(heads(), writeBefore);
    EXPECT_TRUE(log_.forbidOverwrite);
}

// The same storage class number is spelled per dialect: 3 becomes "Archive" for kvy and "GLACIER"
// for s3. With no option given the default is "Standard" or "STANDARD".
TEST_F(WdcOpenStreamCallsTest, WriterModeAndStorageClassFollowOptionsAndDialect) {
    struct Case {
        const char* scheme;
        std::map<std::string, std::string> keys;
        const char* kind;
        const char* storageClass;
    } cases[] = {
        {"kvy", {}, "common", "Standard"},
        {"s3", {}, "common", "STANDARD"},
        {"kvy", {{"WDO_CREATE_OPTS_STORAGE_CLASS", "3"}}, "common", "Archive"},
        {"s3", {{"WDO_CREATE_OPTS_STORAGE_CLASS", "3"}}, "common", "GLACIER"},
        {"s3", {{"WDO_CREATE_OPTS_STORAGE_CLASS", "0"}}, "common", ""},
        {"kvy", {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}}, "flushable", "Standard"},
        {"s3", {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}}, "flushable", "STANDARD"},
        {"kvy", {{"WDO_CREATE_OPTS_IS_APPEND_ENABLED", "true"}}, "appendable", "Standard"},
    };
    for (const auto& c : cases) {
        auto s = store(c.scheme);
        // Cleared for each row, so the kind left by the row before cannot satisfy the check.
        log_.writerKind.clear();
        // The lambda adds the checksum to a copy of the row's keys, so each row also shows that
        // the checksum reaches the writer whichever kind is chosen.
        auto opened = open(s, std::string(c.scheme) + "://test-bucket/wm/new", 2 | 0x1, [&] {
            auto keys = c.keys;
            keys["WDO_CREATE_OPTS_OBJECT_CHECKSUM2"] = "crc32";
            return keys;
        }());
        ASSERT_TRUE(opened.ctx->isOk()) << c.scheme << ": " << opened.message();
        EXPECT_EQ(log_.writerKind, c.kind) << c.scheme;
        EXPECT_EQ(log_.storageClass, c.storageClass) << c.scheme;
        EXPECT_EQ(log_.checksum, "crc32");
    }
    // Appending exists only in the Kvy dialect, asked by option or by flag bit 0x4.
    auto s3 = store("s3");
    // Two ways to ask for an append: the option with flags 0x3, or no option with flags 0x7, which
    // is 0x3 plus bit 0x4. The empty map selects the second.
    for (auto keys : {std::map<std::string, std::string>{{"WDO_CREATE_OPTS_IS_APPEND_ENABLED", "true"}},
                      std::map<std::string, std::string>{}}) {
        auto refused = open(s3, "s3://test-bucket/wm/new", keys.empty() ? 0x7 : 0x3, keys);
        // The refusal keeps its own code 4001, unlike a failing stream init, which is reported as
        // 1001.
        EXPECT_EQ(refused.ctx->getStatus()->code, 4001);
        EXPECT_EQ(refused.message(), "open writer failed, internal error:create appendable object only support kvy.");
        EXPECT_FALSE(refused.io);
    }
    // Magic commit paths get the magic writer only when the store enables it.
    for (const char* enabled : {"true", "false"}) {
        // Path and flags are the same in both rounds, so the setting alone decides between the
        // magic and the common writer.
        auto s = store("kvy", {{"fs.wdo.magic.commit.enable", enabled}});
        auto opened = open(s, "kvy://test-bucket/job/__magic/task/part-0", 1);
        ASSERT_TRUE(opened.ctx->isOk()) << opened.message();
        EXPECT_EQ(log_.writerKind, std::string(enabled) == "true" ? "magic" : "common");
    }
}

TEST_F(WdcOpenStreamCallsTest, AnAppendContinuesWhereTheObjectStands) {
    auto s = store("kvy");
    // A missing object starts a new appendable object.
    auto fresh = open(s, "kvy://test-bucket/ap/none", 0x4 | 0x2 | 0x1);
    ASSERT_TRUE(fresh.ctx->isOk()) << fresh.message();
    EXPECT_EQ(log_.writerKind, "appendable");
    EXPECT_EQ(log_.startPosition, 0);
    // An empty optional does not compare equal to 0, so this asks for a checksum that is present
    // and zero, the starting point for a new object.
    EXPECT_EQ(log_.startCrc64, 0u);
    EXPECT_TRUE(log_.appendableObject);

    // An existing appendable object continues from its length and CRC-64.
    auto objects = s->getObjectOperation();
    // The object is made with the store's own append call, because a plain put would not give an
    // appendable one.
    auto ctx = s->createStoreHandleCtx(nullptr);
    auto options = objects->appendObjectOptions(ctx);
    const std::string body = "appended bytes";
    options->bucket = callStr("test-bucket");
    options->key = callStr("ap/obj");
    // The options hold a bare pointer into body, so body has to stay alive until perform has
    // returned.
    options->buffer = body.data();
    options->length = static_cast<int64_t>(body.size());
    options->position = callStr("0");
    s->perform(ctx, objects->appendObjectCall(ctx, options));
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    auto more = open(s, "kvy://test-bucket/ap/obj", 0x4 | 0x2 | 0x1);
    ASSERT_TRUE(more.ctx->isOk()) << more.message();
    // "appended bytes" is 14 characters long, so the writer must continue at position 14.
    EXPECT_EQ(log_.startPosition, static_cast<int64_t>(body.size()));
    EXPECT_NE(log_.startCrc64, 0u);
    EXPECT_TRUE(log_.appendableObject);

    // A plain object can be appended to, but is no appendable object.
    put("kvy", "ap/plain", "12345");
    auto plain = open(s, "kvy://test-bucket/ap/plain", 0x4 | 0x2 | 0x1);
    ASSERT_TRUE(plain.ctx->isOk()) << plain.message();
    // The length 5 still sets where the append continues; only the appendable flag differs from
    // the object made by an append call.
    EXPECT_EQ(log_.startPosition, 5);
    EXPECT_FALSE(log_.appendableObject);

    // A flushing append of a missing object starts at 0 and clears the not-found answer.
    auto flushing =
        open(s, "kvy://test-bucket/ap/flushed", 0x4 | 0x2 | 0x1, {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}});
    // The status fetch finds nothing here. That answer must not stay on the context, or the caller
    // would see a failed open beside a working stream.
    ASSERT_TRUE(flushing.ctx->isOk()) << flushing.message();
    EXPECT_EQ(log_.writerKind, "flushable");
    EXPECT_EQ(log_.startPosition, 0);
}

TEST_F(WdcOpenStreamCallsTest, FailuresNestTheirMessagesAndBadFlagsAreRefused) {
    auto s = store("kvy");
    put("kvy", "nf/obj", "abc");
    // The object exists, so the status step passes and the error can come only from the reader's
    // init.
    log_.readerInitCode = 3001;
    auto reader = open(s, "kvy://test-bucket/nf/obj", 0x10000);
    // The outer code is 1001, and the reader's own 3001 survives only inside the message text. A
    // caller that needs the cause has to read the message.
    EXPECT_EQ(reader.ctx->getStatus()->code, 1001);
    EXPECT_EQ(reader.message(),
              "open reader failed, internal error:open path init failed, code: 3001, msg: The specified key does not "
              "exist.");
    EXPECT_FALSE(reader.io);
    // The log serves the later opens of this test too, so the failure is switched off again before
    // the next part.
    log_.readerInitCode = 0;

    log_.writerInitCode = 403;
    auto writer = open(s, "kvy://test-bucket/nf/new", 1);
    EXPECT_EQ(writer.ctx->getStatus()->code, 1001);
    EXPECT_EQ(writer.message(), "open writer failed, internal error:create path failed, code: 403, msg: Access Denied");
    EXPECT_FALSE(writer.io);
    log_.writerInitCode = 0;

    // Without a reading stream built into the program the open reports it.
    WdcIoStreamFactory::instance().commonReader = nullptr;
    // The object is there, so only the missing creator can fail this open. TearDown brings the
    // creator back for the tests that follow.
    auto missingStream = open(s, "kvy://test-bucket/nf/obj", 0x10000);
    EXPECT_EQ(missingStream.ctx->getStatus()->code, 1001);
    EXPECT_NE(missingStream.message().find("code: 4001"), std::string::npos) << missingStream.message();

    // A flag that is no boolean is refused before anything is sent.
    const size_t before = heads();
    auto bad = open(s, "kvy://test-bucket/nf/obj", 0x10000, {{"WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", "yes"}});
    // "yes" is not taken as true or false. The open fails with a code of its own and the HEAD
    // count does not move.
    EXPECT_EQ(bad.ctx->getStatus()->code, 1008);
    EXPECT_FALSE(bad.io);
    EXPECT_EQ(heads(), before);
    // A path that does not parse keeps the store context's answer.
    auto invalid = open(s, "", 0x10000);
    EXPECT_EQ(invalid.ctx->getStatus()->code, 1001);
    EXPECT_FALSE(invalid.io);
}

// The stream calls over an opened reader and writer: each call picks its side, and a call
// on the wrong side says so instead of reporting a success that moved no data.
class WdcStreamCallsTest : public WdcOpenStreamCallsTest {
protected:
    // Gives every stream test one open reading stream of ten bytes and one open writing stream,
    // both on the same store.
    void SetUp() override {
        WdcOpenStreamCallsTest::SetUp();
        s_ = store("kvy");
        io_ = s_->getIOOperation();
        // Comes before the open because the reader copies its bytes during init.
        put("kvy", "st/obj", "0123456789");
        readStream_ = open(s_, "kvy://test-bucket/st/obj", 0x10000).io;
        // Flags 1 demand that the object does not exist yet. That holds for each test, since the
        // in-memory writer puts nothing on the emulator.
        writeStream_ = open(s_, "kvy://test-bucket/st/new", 1).io;
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // both streams without checking them.
        ASSERT_TRUE(readStream_ && writeStream_);
    }

    // Each call gets a fresh context bound to the stream, so an error from one call does not show
    // up in the status of the next. A null stream gives a context that has none.
    std::shared_ptr<WdoStoreHandleCtx> ctxOf(const std::shared_ptr<WdcIOContext>& stream) {
        return s_->createStoreHandleCtx(stream);
    }
    // The context made here only builds the call; the outcome goes to the context it is run with.
    // The buffer is passed as a bare pointer and has to live until the call is done, for a queued
    // read until after its wait.
    std::shared_ptr<WdoReadCall> readCall(const std::shared_ptr<WdcIOContext>& stream, char* buffer, int64_t length,
                                          bool fully = false) {
        auto ctx = ctxOf(stream);
        auto options = io_->readOptions(ctx);
        options->buffer = buffer;
        options->length = length;
        options->readFully = fully;
        return io_->readCall(ctx, options);
    }
    // Returns the context the call ran with, so its status can be checked. For a call with a
    // callback perform returns before the work is done, and the status is final only after a wait.
    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> run(const std::shared_ptr<WdcIOContext>& stream,
                                           const std::shared_ptr<Call>& call) {
        auto ctx = ctxOf(stream);
        s_->perform(ctx, call);
        return ctx;
    }

    std::shared_ptr<WdoStore> s_;
    std::shared_ptr<WdoIOOperation> io_;
    std::shared_ptr<WdcIOContext> readStream_, writeStream_;
};

TEST_F(WdcStreamCallsTest, ReadsSeeksAndTellsOnAReadingStream) {
    char buffer[16] = {};
    // Plain reads share the stream's position: this one moves it from 0 to 4, and the read-fully
    // below moves it on to 7, which tell then confirms.
    auto first = readCall(readStream_, buffer, 4);
    ASSERT_TRUE(run(readStream_, first)->isOk());
    EXPECT_EQ(first->result, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    auto fully = readCall(readStream_, buffer, 3, true);
    ASSERT_TRUE(run(readStream_, fully)->isOk());
    EXPECT_EQ(fully->result, 3);
    EXPECT_EQ(std::string(buffer, 3), "456");

    auto tell = io_->tellCall(ctxOf(readStream_), io_->tellOptions(ctxOf(readStream_)));
    ASSERT_TRUE(run(readStream_, tell)->isOk());
    EXPECT_EQ(tell->result, 7);

    auto seekOptions = io_->seekOptions(ctxOf(readStream_));
    // Offsets count from the start of the object, so this moves back from 7 to 2. The two-byte
    // read that follows then ends at 4.
    seekOptions->offset = 2;
    auto seek = io_->seekCall(ctxOf(readStream_), seekOptions);
    ASSERT_TRUE(run(readStream_, seek)->isOk());
    EXPECT_EQ(seek->result, 2);
    auto after = readCall(readStream_, buffer, 2);
    ASSERT_TRUE(run(readStream_, after)->isOk());
    EXPECT_EQ(std::string(buffer, 2), "23");

    // A seek beyond the end fails and answers -1.
    seekOptions->offset = 11;
    auto beyond = io_->seekCall(ctxOf(readStream_), seekOptions);
    // The object ends at 10. The position stays at 4 after this failure, as the last tell of the
    // test shows.
    EXPECT_FALSE(run(readStream_, beyond)->isOk());
    EXPECT_EQ(beyond->result, -1);

    // Positional reads leave the position alone.
    auto preadOptions = io_->preadOptions(ctxOf(readStream_));
    preadOptions->buffer = buffer;
    preadOptions->offset = 8;
    preadOptions->length = 2;
    auto pread = io_->preadCall(ctxOf(readStream_), preadOptions);
    ASSERT_TRUE(run(readStream_, pread)->isOk());
    EXPECT_EQ(pread->result, 2);
    EXPECT_EQ(std::string(buffer, 2), "89");

    char a[3] = {}, b[2] = {};
    auto preadvOptions = io_->preadvOptions(ctxOf(readStream_));
    // Both arrays decay to char*, so the two tuples have one type and can stand in the same list
    // although the arrays differ in size.
    for (auto [offset, length, target] : {std::tuple{0, 3, a}, std::tuple{5, 2, b}}) {
        auto range = std::make_shared<WdoPreadRange>();
        range->offset = offset;
        range->length = length;
        range->buffer = target;
        preadvOptions->ranges.push_back(range);
    }
    auto preadv = io_->preadvCall(ctxOf(readStream_), preadvOptions);
    ASSERT_TRUE(run(readStream_, preadv)->isOk());
    // The sum of the range lengths, 3 + 2.
    EXPECT_EQ(preadv->result, 5);
    EXPECT_EQ(std::string(a, 3) + std::string(b, 2), "01256");
    auto tellAgain = io_->tellCall(ctxOf(readStream_), io_->tellOptions(ctxOf(readStream_)));
    run(readStream_, tellAgain);
    // Still the 4 reached by the read after the seek; neither the pread nor the preadv moved it.
    EXPECT_EQ(tellAgain->result, 4);

    // A read-fully past the end keeps the result and carries the reader's error.
    auto tooMuch = readCall(readStream_, buffer, 16, true);
    EXPECT_FALSE(run(readStream_, tooMuch)->isOk());
    EXPECT_EQ(tooMuch->result, 0);
}

TEST_F(WdcStreamCallsTest, EachCallUsesItsOwnSideOfTheStream) {
    const std::string data = "written";
    auto writeOptions = io_->writeOptions(ctxOf(writeStream_));
    writeOptions->buffer = data.data();
    writeOptions->length = static_cast<int64_t>(data.size());
    auto write = io_->writeCall(ctxOf(writeStream_), writeOptions);
    ASSERT_TRUE(run(writeStream_, write)->isOk());
    EXPECT_EQ(write->result, 7);
    auto tell = io_->tellCall(ctxOf(writeStream_), io_->tellOptions(ctxOf(writeStream_)));
    run(writeStream_, tell);
    // On a writing stream tell gives the number of bytes written so far.
    EXPECT_EQ(tell->result, 7);
    // An object is written in order: a seek on a writing stream answers -1, nothing moves.
    auto seekOptions = io_->seekOptions(ctxOf(writeStream_));
    seekOptions->offset = 0;
    auto seek = io_->seekCall(ctxOf(writeStream_), seekOptions);
    // The status is fine although nothing was done, so a caller has to look at the result to
    // notice that the seek had no effect.
    EXPECT_TRUE(run(writeStream_, seek)->isOk());
    EXPECT_EQ(seek->result, -1);

    // Reading a writing stream, or writing a reading one, is refused and moves nothing.
    char buffer[4] = {};
    auto read = readCall(writeStream_, buffer, 4);
    auto readCtx = run(writeStream_, read);
    EXPECT_EQ(readCtx->getStatus()->code, 4120);
    EXPECT_EQ(*readCtx->getErrMsg(), "stream not opened for reading");
    EXPECT_EQ(read->result, 0);
    // Reuses the options of the successful write, so the stream is the only difference and must be
    // the reason for the refusal.
    auto wrongWrite = io_->writeCall(ctxOf(readStream_), writeOptions);
    auto writeCtx = run(readStream_, wrongWrite);
    EXPECT_EQ(writeCtx->getStatus()->code, 4120);
    EXPECT_EQ(*writeCtx->getErrMsg(), "stream not opened for writing");
    EXPECT_EQ(wrongWrite->result, 0);
    // A handle without a stream is refused too.
    auto lost = readCall(nullptr, buffer, 4);
    // Without a stream there is no side to judge, so the code is 3005 instead of the 4120 for a
    // wrong side.
    EXPECT_EQ(run(nullptr, lost)->getStatus()->code, 3005);
}

TEST_F(WdcStreamCallsTest, BackgroundReadsRunInOrderOnTheStreamQueue) {
    char first[3] = {}, second[3] = {};
    std::vector<int64_t> seen;
    std::mutex seenMutex;
    // The callback receives the task through its base type, so the cast is needed to reach the
    // result. The list is locked because callbacks run away from the test thread.
    auto record = [&](std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<WdoCoreTask> task) {
        std::lock_guard<std::mutex> guard(seenMutex);
        seen.push_back(std::dynamic_pointer_cast<WdoReadCall>(task)->result);
    };
    log_.events.clear();
    // Closed before anything is queued, so the first read is certain to be held and the second has
    // to wait behind it.
    log_.setGate(true);
    auto a = readCall(readStream_, first, 3);
    auto b = readCall(readStream_, second, 3);
    // A callback makes perform hand the call to the background. Without one it would run here,
    // stop at the closed gate and never return to open it.
    a->callback = record;
    b->callback = record;
    auto ctxA = run(readStream_, a);
    auto ctxB = run(readStream_, b);
    ASSERT_TRUE(log_.waitForEvents(1));
    // The second read waits behind the first, and positional reads do not queue.
    char positional[2] = {};
    auto preadOptions = io_->preadOptions(ctxOf(readStream_));
    preadOptions->buffer = positional;
    preadOptions->offset = 0;
    preadOptions->length = 2;
    auto pread = io_->preadCall(ctxOf(readStream_), preadOptions);
    // It does nothing; its presence alone makes this positional read a background call.
    pread->callback = [](auto, auto) {};
    run(readStream_, pread);
    ASSERT_TRUE(log_.waitForEvents(2));
    // The second event belongs to the positional read at offset 0. Had the second queued read
    // started, it would have shown up as "read 3".
    EXPECT_EQ(log_.events, (std::vector<std::string>{"read 0", "read 0"}));
    // timeWait of 0 ms on an unfinished queued call reports the time-out.
    auto waitCtx = ctxOf(readStream_);
    b->timeWait(waitCtx, 0);
    EXPECT_EQ(waitCtx->getStatus()->code, 1000);
    EXPECT_EQ(waitCtx->getErrMsg()->rfind("timeWait errno ", 0), 0u);
    log_.setGate(false);
    a->wait(ctxA);
    b->wait(ctxB);
    pread->wait(ctxOf(readStream_));
    EXPECT_EQ(std::string(first, 3), "012");
    // Bytes 3 to 5 show that the second read took its position only after the first had moved it.
    EXPECT_EQ(std::string(second, 3), "345");
    EXPECT_EQ(seen, (std::vector<int64_t>{3, 3}));
    // The caller's own call object holds the result after the wait.
    EXPECT_EQ(a->result, 3);
    EXPECT_EQ(b->result, 3);
    EXPECT_EQ(pread->result, 2);
    // A call already run cannot be cancelled.
    auto cancelCtx = ctxOf(readStream_);
    // The call has finished, so there is nothing left to stop. The refusal goes to the context
    // passed in and leaves the call's result as it is.
    a->cancel(cancelCtx);
    EXPECT_EQ(cancelCtx->getStatus()->code, 3005);
    EXPECT_EQ(*cancelCtx->getErrMsg(), "io task executed");
    // A synchronous call has nothing to wait for.
    auto sync = readCall(readStream_, first, 1);
    auto syncCtx = run(readStream_, sync);
    sync->wait(syncCtx);
    EXPECT_TRUE(syncCtx->isOk());
}

TEST_F(WdcStreamCallsTest, AQueuedReadThatHasNotStartedCanBeCancelled) {
    char first[2] = {}, second[2] = {};
    log_.events.clear();
    log_.setGate(true);
    auto a = readCall(readStream_, first, 2);
    auto b = readCall(readStream_, second, 2);
    a->callback = [](auto, auto) {};
    b->callback = [](auto, auto) {};
    auto ctxA = run(readStream_, a);
    run(readStream_, b);
    // From here on the first read is known to be running and held, which leaves the second one
    // still in the queue and open to cancelling.
    ASSERT_TRUE(log_.waitForEvents(1));
    auto cancelCtx = ctxOf(readStream_);
    b->cancel(cancelCtx);
    EXPECT_TRUE(cancelCtx->isOk()) << cancelCtx->getStatus()->toString();
    auto waitCtx = ctxOf(readStream_);
    // The gate is still closed, so this wait would hang if a cancelled call still depended on the
    // queue.
    b->wait(waitCtx);  // returns at once
    EXPECT_TRUE(waitCtx->isOk());
    // Cancelling the running one is refused.
    auto runningCtx = ctxOf(readStream_);
    a->cancel(runningCtx);
    // A call has three answers to a cancel: accepted while it is queued, "io task executing" while
    // it runs and "io task executed" once it is done.
    EXPECT_EQ(*runningCtx->getErrMsg(), "io task executing");
    log_.setGate(false);
    a->wait(ctxA);
    // The next read starts where the first ended: the cancelled one never ran.
    auto c = readCall(readStream_, second, 2);
    ASSERT_TRUE(run(readStream_, c)->isOk());
    EXPECT_EQ(std::string(second, 2), "23");
    // One event for the first read and one for the last. A cancelled read that ran after all would
    // have made three and moved the last one to offset 4.
    EXPECT_EQ(log_.events.size(), 2u);
    EXPECT_EQ(b->result, 0);
}

// A metrics service that records the counters moved and the series dropped, installed in the
// store core for one test.
class CloseMetrics : public WdoMetricsService {
public:
    // The level is handed to the base class and is not checked when counting below, so a zero
    // counter at level 0 means that the increment was never sent.
    explicit CloseMetrics(int level) { level_ = level; }
    // Type and labels are dropped: the test only needs the total for each metric name.
    void incCounter(WdoMetricsType, const std::string& name, const std::vector<std::string>&, int value) override {
        std::lock_guard<std::mutex> lock(mutex);
        counters[name] += value;
    }
    void removeDynamicMetricsByLable(const std::string& label, const std::string& value) override {
        std::lock_guard<std::mutex> lock(mutex);
        removed.push_back(label + "=" + value);
    }
    std::mutex mutex;
    std::map<std::string, int64_t> counters;
    std::vector<std::string> removed;
};

// Swaps the metrics service for the length of a scope. Restoring in the destructor also covers a
// test that leaves early through a fatal assertion.
class CloseMetricsScope {
public:
    explicit CloseMetricsScope(std::shared_ptr<WdoMetricsService> service) {
        auto& core = WdoStoreCore::getInstance();
        // Called before the swap and before the lock is taken, so a service that it may set up on
        // first use is the one saved and later restored.
        core.getMetricsService();
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        saved_ = core.metricsService;
        core.metricsService = std::move(service);
    }
    ~CloseMetricsScope() {
        auto& core = WdoStoreCore::getInstance();
        // Taken for the restore as for the swap, so that a thread holding the same mutex does not
        // see the pointer change under it.
        std::lock_guard<std::mutex> lock(core.metricsMutex);
        core.metricsService = saved_;
    }

private:
    std::shared_ptr<WdoMetricsService> saved_;
};

// The calls on a stream as a whole, run directly and through the stream's queue: a queued
// run's result is the caller's, and each call keeps to its side of the stream.
TEST_F(WdcStreamCallsTest, FlushLengthAndFinalizeReplyReachTheCallerDirectOrQueued) {
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "direct");
        // Runs a call one of two ways and returns its context. The queued way waits at once, so
        // the checks after it are the same for both.
        auto go = [&](const std::shared_ptr<WdcIOContext>& stream, const auto& call) {
            auto ctx = ctxOf(stream);
            if (queued) {
                call->asyncExecute(ctx);
                call->wait(ctx);
            } else {
                s_->perform(ctx, call);
            }
            return ctx;
        };
        auto flush = io_->flushCall(ctxOf(writeStream_), io_->flushOptions(ctxOf(writeStream_)));
        ASSERT_TRUE(go(writeStream_, flush)->isOk());
        EXPECT_TRUE(flush->result);
        auto length = io_->getFileLengthCall(ctxOf(readStream_), io_->getFileLengthOptions(ctxOf(readStream_)));
        ASSERT_TRUE(go(readStream_, length)->isOk());
        // The ten bytes of st/obj.
        EXPECT_EQ(length->result, 10);
        auto reply = io_->getFinalizeReplyCall(ctxOf(writeStream_), io_->getFinalizeReplyOptions(ctxOf(writeStream_)));
        ASSERT_TRUE(reply);
        ASSERT_TRUE(go(writeStream_, reply)->isOk());
        EXPECT_TRUE(reply->result);

        // The wrong side: a flush or reply of a reading stream is refused, never a success;
        // the length of a writing stream is -1.
        auto wrongFlush = io_->flushCall(ctxOf(readStream_), io_->flushOptions(ctxOf(readStream_)));
        auto flushCtx = go(readStream_, wrongFlush);
        EXPECT_EQ(flushCtx->getStatus()->code, 4120);
        EXPECT_FALSE(wrongFlush->result);
        auto wrongReply =
            io_->getFinalizeReplyCall(ctxOf(readStream_), io_->getFinalizeReplyOptions(ctxOf(readStream_)));
        EXPECT_EQ(go(readStream_, wrongReply)->getStatus()->code, 4120);
        EXPECT_FALSE(wrongReply->result);
        auto wrongLength = io_->getFileLengthCall(ctxOf(writeStream_), io_->getFileLengthOptions(ctxOf(writeStream_)));
        // Like the seek on a writing stream, this is no error; only the -1 says that there is no
        // length to give.
        EXPECT_TRUE(go(writeStream_, wrongLength)->isOk());
        EXPECT_EQ(wrongLength->result, -1);
    }
    // A failed flush reports false with the writer's error.
    log_.flushCode = 4115;
    auto failed = io_->flushCall(ctxOf(writeStream_), io_->flushOptions(ctxOf(writeStream_)));
    // The writer's code reaches the caller unchanged, whereas an open wraps the code of a failing
    // stream in 1001.
    EXPECT_EQ(run(writeStream_, failed)->getStatus()->code, 4115);
    EXPECT_FALSE(failed->result);
}

TEST_F(WdcStreamCallsTest, CloseCompletesAsAskedCountsAndDropsTheStreamsSeries) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        int metricsLevel;
        int writerCloseCode;
        std::string writerClose;
        // Expected even when the close fails: the counter counts closes that were made, not those
        // that succeeded. Only level 0 keeps it at zero.
        int writeCounter;
    } cases[] = {
        {"default", {}, 1, 0, "writer 1", 1},
        {"not completed", {{"WDO_CLOSE_OPTS_IS_COMPLETE_FILE", "false"}, {"other", "x"}}, 1, 0, "writer 0", 1},
        {"metrics off", {}, 0, 0, "writer 1", 0},
        {"a failed close", {}, 1, 4115, "writer 1", 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built before n is raised in the open below, so uuid and path carry the same number, such
        // as "u-0" with close0.
        const std::string uuid = "u-" + std::to_string(n);
        auto stream =
            open(s_, "kvy://test-bucket/st/close" + std::to_string(n++), 1, {{"WDO_OPEN_OPTS_READ_WRITE_UUID", uuid}})
                .io;
        ASSERT_TRUE(stream);
        auto metrics = std::make_shared<CloseMetrics>(c.metricsLevel);
        // Installed after the open, so what it records comes from the close and not from opening
        // the stream.
        CloseMetricsScope scope(metrics);
        log_.closes.clear();
        log_.writerCloseCode = c.writerCloseCode;
        auto options = io_->closeOptions(ctxOf(stream));
        // The row with the key "other" shows that an unknown close option is passed over without
        // an error.
        for (const auto& [k, v] : c.keys) options->setString(k, v);
        auto close = io_->closeCall(ctxOf(stream), options);
        auto ctx = run(stream, close);
        EXPECT_EQ(ctx->getStatus()->code, c.writerCloseCode);
        // The result is true exactly when the writer's close set no error.
        EXPECT_EQ(close->result, c.writerCloseCode == 0);
        EXPECT_EQ(log_.closes, std::vector<std::string>{c.writerClose});
        std::lock_guard<std::mutex> guard(metrics->mutex);
        // Looking up a name that was never counted inserts it with 0, so an increment that did not
        // happen compares as zero.
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::WriteStreamCloseCount)], c.writeCounter);
        EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::ReadStreamCloseCount)], 0);
        // Dropped in every row, also with metrics off and after a failed close, so no series stays
        // behind for a stream that is gone.
        EXPECT_EQ(metrics->removed, std::vector<std::string>{"uuid=" + uuid});
    }
    log_.writerCloseCode = 0;
    // A reading stream closes its reader and moves the reading counter.
    auto metrics = std::make_shared<CloseMetrics>(2);
    // This scope is declared before the guard below, so the guard is released first and the saved
    // service is put back after it.
    CloseMetricsScope scope(metrics);
    log_.closes.clear();
    auto close = io_->closeCall(ctxOf(readStream_), io_->closeOptions(ctxOf(readStream_)));
    ASSERT_TRUE(run(readStream_, close)->isOk());
    EXPECT_TRUE(close->result);
    EXPECT_EQ(log_.closes, std::vector<std::string>{"reader"});
    std::lock_guard<std::mutex> guard(metrics->mutex);
    EXPECT_EQ(metrics->counters[wdoMetricName(WdoMetric::ReadStreamCloseCount)], 1);
}

// A close waits for what the stream's queue holds, whether it is queued itself or run
// directly; after it nothing more is queued, and a call refused so says it and never
// leaves its waiter hanging.
TEST_F(WdcStreamCallsTest, CloseEndsTheQueueAfterItsCallsAndRefusesLaterOnes) {
    for (const bool queuedClose : {true, false}) {
        SCOPED_TRACE(queuedClose ? "queued close" : "direct close");
        // A close ends the stream's queue for good, so each round opens a stream of its own.
        auto stream = open(s_, "kvy://test-bucket/st/obj", 0x10000).io;
        ASSERT_TRUE(stream);
        log_.events.clear();
        log_.closes.clear();
        log_.setGate(true);
        char buffer[3] = {};
        auto read = readCall(stream, buffer, 3);
        auto readCtx = ctxOf(stream);
        read->asyncExecute(readCtx);
        // Makes sure that the read is running and held before the close is issued; otherwise the
        // close might find an empty queue and prove nothing.
        ASSERT_TRUE(log_.waitForEvents(1));
        auto close = io_->closeCall(ctxOf(stream), io_->closeOptions(ctxOf(stream)));
        auto closeCtx = ctxOf(stream);
        std::thread closer;
        if (queuedClose) {
            close->asyncExecute(closeCtx);
        } else {
            // A direct close blocks its caller until the queued read is done. On the test thread
            // it would never return, since that thread is the one that opens the gate.
            closer = std::thread([&] { close->execute(closeCtx); });
        }
        // Gives a close that does not wait the time to show itself. A correct one is still blocked
        // when the pause ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        {
            // The inner block ends before the gate is opened, because setGate takes the same mutex
            // and would deadlock if it were still held.
            std::lock_guard<std::mutex> guard(log_.mutex);
            EXPECT_TRUE(log_.closes.empty()) << "the close overtook a queued read";
        }
        log_.setGate(false);
        read->wait(readCtx);
        // Only the direct round has a thread to join. It refers to locals of this round and has to
        // end before they do.
        if (closer.joinable()) closer.join();
        // Waiting is valid in both rounds: a call that was run directly has nothing pending and
        // the wait returns.
        close->wait(closeCtx);
        EXPECT_TRUE(readCtx->isOk());
        EXPECT_EQ(read->result, 3);
        EXPECT_TRUE(closeCtx->isOk()) << closeCtx->getStatus()->toString();
        EXPECT_TRUE(close->result) << "the queued close's result is the caller's";
        EXPECT_EQ(log_.closes, std::vector<std::string>{"reader"});
        EXPECT_TRUE(stream->queueStopped);

        // After the close: refused with an error, and waiting returns.
        auto late = io_->getFileLengthCall(ctxOf(stream), io_->getFileLengthOptions(ctxOf(stream)));
        auto lateCtx = ctxOf(stream);
        late->asyncExecute(lateCtx);
        // A refused call has to count as finished, or this wait would hang on a queue that takes
        // no more work.
        late->wait(lateCtx);
        EXPECT_EQ(lateCtx->getStatus()->code, 3005);
        EXPECT_EQ(*lateCtx->getErrMsg(), "io queue stopped");
        // The result is 0 here, not the -1 of a writing stream, because the call never ran; the
        // error on the context is what marks it as refused.
        EXPECT_EQ(late->result, 0);
    }
}

// Calls of one fresh stream queued from many threads at once share the one queue the first
// of them starts.
TEST_F(WdcStreamCallsTest, ConcurrentFirstCallsStartOneQueue) {
    auto stream = open(s_, "kvy://test-bucket/st/obj", 0x10000).io;
    ASSERT_TRUE(stream);
    // Opening a stream starts no queue. The first queued call does, which is the moment this test
    // lets the threads race for.
    ASSERT_FALSE(stream->queueStarted);
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<WdoGetFileLengthCall>> calls;
    std::vector<std::shared_ptr<WdoStoreHandleCtx>> ctxs;
    // Contexts and calls are all made beforehand, so the threads have nothing left to do but
    // queue.
    for (int i = 0; i < kThreads; ++i) {
        ctxs.push_back(ctxOf(stream));
        calls.push_back(io_->getFileLengthCall(ctxs.back(), io_->getFileLengthOptions(ctxs.back())));
    }
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // A spinning start line: no thread goes on before all eight have arrived, which brings
            // their first calls as close together as possible.
            while (ready.load() < kThreads) {
            }
            // Each thread touches only its own index, and the vectors no longer grow, so what they
            // contend for is the stream and its queue.
            calls[i]->asyncExecute(ctxs[i]);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        calls[i]->wait(ctxs[i]);
        EXPECT_TRUE(ctxs[i]->isOk());
        EXPECT_EQ(calls[i]->result, 10);
        // Each call carries the id of the queue it ran on. A second queue started in the race
        // would show up as a different id.
        EXPECT_EQ(calls[i]->taskId, stream->queueId);
    }
}

}  // namespace
