// Writing objects and blocks against the object-store emulator: the block object uploader
// (single put or multipart by size, the flush and re-open cycle, CRC-64 checks, failing
// parts, private part files that never outlive the writer, a dropped writer's upload), the
// checksum file writer beside it, and the normal block writer.
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/RequestJournal.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsComposedBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsDataChecksumWriter.h"
#include "wfs-client-nextarch/core/io/WfsNormalBlockWriter.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/checksum/WfsBlockMetaFile.h"
#include "wfs-common-nextarch/core/checksum/WfsChecksumType.h"
#include "wfs-common-nextarch/core/checksum/WfsDataChecksum.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/core/WcomCrc64.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/tests/StoreCoreScopes.h"

namespace wfs_file_writer_test {

using wfs_block_testing::bytesOf;
using wirax::testing::text;

// Sizes one byte either side of this bound are used below because a writer changes there from a
// single put to a multipart upload. The merge threshold test shows its value, 8388608 bytes.
constexpr int64_t kPart = WfsFileWriter::kPartSize;

// Runs one store over the emulator's "writers" bucket, with a private staging directory per test.
// A test calls start() before the helpers: ctx(), writer() and stored() use the store, service,
// options and config that start() fills in.
class WfsFileWriterTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileWriterTest() : WfsDataSideSuite("writers") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be looked up here before the emulator is used.
        if (HasFatalFailure()) return;
        tmp_ = stagingDir("writer-tmp-");
        // The emulator then answers puts with its own CRC-64, which the writers compare with
        // theirs. The test that injects CRC headers turns this off again.
        ASSERT_EQ(objects().request("POST", "/__control/config", R"({"crc64": true})").status, 200);
    }

    // May be called again within a test to run the same checks under other settings; the store and
    // all that is derived from it are replaced. The map is taken by value because defaults are
    // added to it. A caller's tmp.data.dirs is kept, while the cleaner is always switched off, so
    // that staging files vanish through the writers' own work.
    void start(std::map<std::string, std::string> keys = {}) {
        if (!keys.contains("tmp.data.dirs")) keys["tmp.data.dirs"] = tmp_;
        keys["tmp.data.cleaner.enable"] = "false";
        store_ = startStore(dataStoreConfig(keys));
        ASSERT_TRUE(store_);
        service_ = store_->getWfsStoreContext()->getBackendService();
        options_ = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
        // Set anew at each start, so a test that wants CRC checks off must clear the flag after
        // start(), not before.
        options_->setEnableCrc64(true);
        config_ = store_->getWfsStoreContext()->getConfig();
    }
    // A handle carries the status of the calls made with it. The tests take a new one after a
    // failure, both to go on with a writer that is still usable and to show that an error is
    // remembered by the writer itself and not just by the old handle.
    std::shared_ptr<WfsStoreHandleCtx> ctx() { return store_->createWfsStoreHandleCtx(nullptr); }
    // The key is given relative to the store's data directory: "obj-0" is seen by the emulator as
    // /writers/data/obj-0. A null storage class leaves the class unset. The writer shares
    // options_, so the flags set on it before this call apply.
    std::shared_ptr<WfsFileWriter> writer(const std::string& key, std::shared_ptr<std::string> storageClass = {}) {
        return std::make_shared<WfsFileWriter>(config_, service_, service_->getKvyFullPath(key, false),
                                               std::move(storageClass), options_);
    }
    // Gives null when no such object exists, which is how the tests check that a failed or dropped
    // writer left nothing visible.
    std::shared_ptr<std::string> stored(const std::string& key) { return storedObject(service_, options_, key); }
    // Counts over the whole journal rather than from a mark. An empty query matches every request
    // of that method, since find("") succeeds at position 0.
    int requestsLike(const std::string& method, const std::string& query) {
        int n = 0;
        for (const auto& entry : objects().journal()) {
            n += entry.method == method && entry.path.starts_with("/writers") &&
                 entry.query().find(query) != std::string::npos;
        }
        return n;
    }
    // Yields bare file names, not paths; the files themselves lie in the per-user directory below
    // tmp_.
    std::vector<std::string> tempFiles() const { return privateTempFiles(tmp_); }

    std::string tmp_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<WfsStoreConfig> config_;
};

// Checks the choice between put and multipart from the outside, by counting requests in the
// emulator's journal, and then that the object, its CRC-64 and its storage class are the same
// whichever way it went.
TEST_F(WfsFileWriterTest, ObjectsBelowOnePartArePutAndLargerOnesGoAsMultipart) {
    struct Case {
        int64_t length;
        // Bytes handed over per write call, so that parts are filled both by many small writes and
        // by one write that spans several parts.
        int64_t piece;
        int puts;
        int parts;
    };
    // The two switches are flipped together, which gives two rounds over the same sizes and not
    // four.
    for (const auto& [async, sendfile] : {std::pair{"true", "true"}, std::pair{"false", "false"}}) {
        start({{"upload.async.enable", async}, {"upload.sendfile.enable", sendfile}});
        // An empty object skips the write loop and is still put once, by close. Exactly one part
        // already goes as multipart, with a single part and no put. One byte more, given in one
        // write, is split in two, and 20 MiB becomes parts of 8, 8 and 4 MiB.
        for (const Case& c :
             {Case{0, 1, 1, 0}, Case{1000, 7, 1, 0}, Case{kPart - 1, kPart - 1, 1, 0}, Case{kPart, 1 << 20, 0, 1},
              Case{kPart + 1, kPart + 1, 0, 2}, Case{20 << 20, 20 << 20, 0, 3}}) {
            SCOPED_TRACE(std::to_string(c.length) + (async[0] == 't' ? " async" : " pool"));
            // Both rounds use the same keys, so requests are counted from this mark; without it
            // the second round would count the first one's puts as well.
            const auto before = objects().journal().size();
            const std::string key = "obj-" + std::to_string(c.length);
            const std::string data = bytesOf(static_cast<size_t>(c.length), 3);
            auto w = writer(key, text("IA"));
            auto handle = ctx();
            for (int64_t at = 0; at < c.length; at += c.piece) {
                // The last piece may be short: 1000 bytes in sevens are 142 full writes and one of
                // 6 bytes.
                w->write(handle, data.data() + at, std::min(c.piece, c.length - at));
                ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
            }
            w->close(handle);
            ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
            // The writer's CRC-64 covers the whole object, also when it was sent in several parts.
            EXPECT_EQ(w->getCrc64(), WcomCrc64::CalcCrc(0, data.data(), data.size()));
            auto back = stored(key);
            ASSERT_TRUE(back);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both buffers, up to 20 MiB
            // each, on a mismatch.
            EXPECT_TRUE(*back == data);
            int puts = 0, parts = 0;
            auto journal = objects().journal();
            for (size_t i = before; i < journal.size(); ++i) {
                // Part uploads and whole-object puts are both PUT requests and differ by the
                // partNumber in the query. Requests with other methods are skipped, so starting or
                // completing an upload is not counted.
                const auto& e = journal[i];
                // Keys may travel with their '/' as %2F.
                if (e.method != "PUT" || wirax::testing::percentDecoded(e.target()) != "/writers/data/" + key) continue;
                (e.query().find("partNumber") != std::string::npos ? parts : puts)++;
            }
            EXPECT_EQ(puts, c.puts);
            EXPECT_EQ(parts, c.parts);
            EXPECT_EQ(pendingUploads(), 0u);
            EXPECT_TRUE(tempFiles().empty());
            // The class is read from the stored object's headers, so it must have reached the
            // store for multipart objects too, not just for single puts.
            auto doc = objectState();
            EXPECT_STREQ(
                (*doc)["buckets"]["writers"][("data/" + key).c_str()]["headers"]["x-kvy-storage-class"].GetString(),
                "IA");
        }
    }
}

// Follows a writer that is dropped without close: first the modes of its staging directory and
// file, then the upload it began, and at last that its destruction leaves neither files nor upload
// nor object behind.
TEST_F(WfsFileWriterTest, PartFilesArePrivateAndGoneOnEveryWayOut) {
    start();
    // Staging files go into a subdirectory named after the effective user id, so the expected path
    // has to be built the same way here.
    const std::string dir = tmp_ + "/wiraxfs-" + std::to_string(::geteuid());
    const std::string data = bytesOf(kPart + 100, 5);
    {
        auto w = writer("held");
        auto handle = ctx();
        w->write(handle, data.data(), 100);
        ASSERT_TRUE(handle->isOk());
        struct stat st {};
        // lstat does not follow symbolic links, so the mode checked is that of the entry itself
        // and not of something it points to.
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        // The owner alone may enter the directory or read the part file; staged object data is not
        // readable by other users of the machine.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        auto files = tempFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(files[0].starts_with("wfs-tmp-")) << files[0];
        EXPECT_TRUE(files[0].ends_with("-0")) << files[0];
        ASSERT_EQ(::lstat((dir + "/" + files[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Dropped before close, past one part: its upload is aborted and its files removed.
        w->write(handle, data.data() + 100, kPart);
        ASSERT_TRUE(handle->isOk());
        EXPECT_EQ(pendingUploads(), 1u);
    }
    // Looked up right after the scope ends, with no waiting: the writer's destructor has to finish
    // the abort and the file removal before it returns.
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_FALSE(stored("held"));
}

// The IO buffer pool's bytes in use, once the pages of parts still ending are back (or
// after five seconds).
int64_t settledPoolBytes(int64_t expected) {
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    for (int i = 0; i < 500 && service->getTotalConsumedBytes() != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The count is read once more instead of returning the expected value, so that after a timeout
    // the caller's comparison fails and prints the real number of bytes still held.
    return service->getTotalConsumedBytes();
}

// With array blocks every part lives in a pooled page: objects of every size come back byte
// for byte, by one put or as a multipart upload, with the parts run as coroutines or on the
// upload thread pool. No staging file is made at any point, the open part's page is taken
// from the pool, and every page is back in the pool once the object is closed.
TEST_F(WfsFileWriterTest, ArrayBlockObjectsRoundTripWithoutAStagingFile) {
    // Room for twelve parts of 8 MiB, well above the three that the largest object here needs.
    IoPoolScope pool(96 << 20);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    for (const char* async : {"true", "false"}) {
        start({{"array.block.enable", "true"}, {"upload.async.enable", async}});
        for (const int64_t length : {int64_t{0}, int64_t{1000}, kPart - 1, kPart, kPart + 1, int64_t{20} << 20}) {
            SCOPED_TRACE(std::to_string(length) + (async[0] == 't' ? " async" : " pool"));
            // The pool is measured as a difference from this starting value, so pages that are in
            // use for other reasons do not disturb the checks.
            const int64_t before = service->getTotalConsumedBytes();
            const std::string key = "array-" + std::to_string(length);
            const std::string data = bytesOf(static_cast<size_t>(length), 11);
            auto w = writer(key);
            auto handle = ctx();
            bool sawFile = false;
            int64_t mostHeld = 0;
            // Written 1 MiB at a time so that staging files and pool use can be sampled while the
            // object is still open. After close both would be gone and the samples would show
            // nothing.
            for (int64_t at = 0; at < length; at += 1 << 20) {
                w->write(handle, data.data() + at, std::min<int64_t>(1 << 20, length - at));
                ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
                sawFile = sawFile || !tempFiles().empty();
                mostHeld = std::max(mostHeld, service->getTotalConsumedBytes() - before);
            }
            w->close(handle);
            ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
            EXPECT_FALSE(sawFile) << "a part in memory has no file";
            EXPECT_TRUE(tempFiles().empty());
            // An empty object never enters the loop, so no sample was taken. For the others the
            // bound is a full part even at 1000 bytes, because an open part takes a whole page
            // however little it holds.
            if (length > 0) {
                EXPECT_GE(mostHeld, kPart) << "the open part is a page of the pool";
            }
            EXPECT_EQ(w->getCrc64(), WcomCrc64::CalcCrc(0, data.data(), data.size()));
            auto back = stored(key);
            ASSERT_TRUE(back);
            EXPECT_TRUE(*back == data);
            EXPECT_EQ(pendingUploads(), 0u);
            EXPECT_EQ(settledPoolBytes(before), before) << "every part's page is returned";
        }
    }
}

// Parts in pooled pages that upload slower than they are written: the writer holds at most
// its open part and the unfinished parts its bound allows, whether the parts run as
// coroutines or on the upload thread pool. A failed part fails the writer, aborts the
// upload and gives its pages back as well.
TEST_F(WfsFileWriterTest, ArrayBlockPagesHeldStayWithinThePartsInFlight) {
    IoPoolScope pool(96 << 20);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    // Together with the open part this allows three pages, or 24 MiB, at a time.
    constexpr int64_t kInFlight = 2;
    // Five full parts and one of 5 bytes: with two allowed in flight, the writer has to wait for
    // earlier parts before it can go on.
    const std::string data = bytesOf(static_cast<size_t>(5 * kPart + 5), 12);
    for (const char* async : {"true", "false"}) {
        SCOPED_TRACE(async[0] == 't' ? "async" : "pool");
        // Retries are off so that the refusal of part 3 reaches the writer at once instead of
        // being tried again.
        start({{"array.block.enable", "true"},
               {"upload.async.enable", async},
               {"retry.count", "0"},
               {"upload.max.pending.tasks.per.stream", std::to_string(kInFlight)}});
        for (const bool failing : {false, true}) {
            SCOPED_TRACE(failing ? "part 3 fails" : "parts slow");
            const int64_t before = service->getTotalConsumedBytes();
            const std::string key = std::string("bounded-") + (failing ? "failing" : "slow");
            // The first rule that matches a request applies: part 3's refusal comes first.
            if (failing) {
                // The end of the pattern, ($|&), ties it to part number 3 itself and not to a
                // longer number that begins with 3.
                ASSERT_TRUE(objects().addFault(R"x({"method": "PUT", "path_regex": "bounded-failing.*partNumber=3($|&)",
                                                  "delay": 0.15, "status": 500, "count": -1
            })x"));
            }
            // Every part answer is held back by 0.15 seconds, far longer than copying 1 MiB into a
            // page takes, so the parts pile up to the bound. The rule names the key, so the other
            // writer's parts are not matched by it.
            ASSERT_TRUE(objects().addFault(R"({"method": "PUT", "path_regex": ")" + key +
                                           R"(.*partNumber=", "delay": 0.15, "count": -1})"));
            auto w = writer(key);
            auto handle = ctx();
            int64_t mostHeld = 0;
            // The loop ends as soon as a write reports an error. Part 3 may fail while later parts
            // are being written or be noticed only by close, and the checks below hold for both.
            for (size_t at = 0; at < data.size() && handle->isOk(); at += 1 << 20) {
                w->write(handle, data.data() + at, static_cast<int64_t>(std::min<size_t>(1 << 20, data.size() - at)));
                mostHeld = std::max(mostHeld, service->getTotalConsumedBytes() - before);
            }
            EXPECT_LE(mostHeld, (1 + kInFlight) * kPart) << "pages held: " << mostHeld / kPart;
            // The lower bound keeps the test honest: if parts did not come from the pool at all,
            // the upper bound alone would pass.
            EXPECT_GE(mostHeld, kPart);
            w->close(handle);
            if (failing) {
                EXPECT_FALSE(handle->isOk());
                EXPECT_FALSE(stored(key));
            } else {
                ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
                auto back = stored(key);
                ASSERT_TRUE(back);
                EXPECT_TRUE(*back == data);
            }
            // A failed writer may keep its open part until it is destroyed, so it is dropped
            // before files and pages are counted.
            w.reset();
            EXPECT_EQ(pendingUploads(), 0u);
            EXPECT_TRUE(tempFiles().empty());
            EXPECT_EQ(settledPoolBytes(before), before) << "every part's page is returned";
        }
    }
}

// A part uploaded on the pool fails after the write that filled it has returned. The failure must
// therefore surface in a later call, and the two halves of the test cover close and write as that
// call.
TEST_F(WfsFileWriterTest, AFailedPartFailsTheWriterAndAbortsTheUpload) {
    // Without retries, so that the injected failures reach the writer rather than a retry.
    start({{"upload.async.enable", "false"}, {"retry.count", "0"}});
    // The pattern matches both keys used below. Five refusals are enough for the two parts of the
    // first writer and the one part of the second.
    ASSERT_EQ(objects()
                  .request("POST", "/__control/error",
                           R"({"code": "InternalError", "count": 5, "method": "PUT", "path_regex": "broken"})")
                  .status,
              200);
    const std::string data = bytesOf(kPart * 2 + 10, 9);
    // Close finds the failed part, aborts and reports the part's message.
    {
        auto w = writer("broken-at-close");
        auto handle = ctx();
        // One full part goes to the pool and 10 bytes stay in the open one. The write succeeds
        // because the refusal is not yet known.
        w->write(handle, data.data(), kPart + 10);
        ASSERT_TRUE(handle->isOk());
        w->close(handle);
        EXPECT_FALSE(handle->isOk());
        EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::IOError);
        // A clean handle, so the message can only come from the state the writer keeps: once
        // failed, it refuses to close again instead of retrying.
        auto again = ctx();
        w->close(again);
        EXPECT_EQ(again->getWfsStatus()->getMessage(), "Kvy writer has already failed");
    }
    EXPECT_EQ(pendingUploads(), 0u);
    // A write after the part failed reports it, and the upload is gone at once.
    auto w = writer("broken-at-write");
    auto handle = ctx();
    w->write(handle, data.data(), kPart);
    ASSERT_TRUE(handle->isOk());
    // When the failure arrives is not known, so one-byte writes poll for it every 10 ms for up to
    // two seconds. At most 200 bytes are added, far too few to fill another part.
    for (int i = 0; i < 200 && handle->isOk(); ++i) {
        usleep(10000);
        w->write(handle, data.data(), 1);
    }
    EXPECT_FALSE(handle->isOk());
    // The writer still exists here, so the failing write itself aborted the upload and did not
    // leave that to the destructor.
    EXPECT_EQ(pendingUploads(), 0u);
    // The part being filled when the failure was noticed may still have its file; the reset that
    // follows has to remove it.
    EXPECT_TRUE(tempFiles().empty() || tempFiles().size() == 1u);
    w.reset();
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_FALSE(stored("broken-at-write"));
}

// Traces one object through put, roll-back and a second put: 1000 bytes are flushed, the last 4
// are given up, 20 are written from offset 996, and close stores 1016 bytes.
TEST_F(WfsFileWriterTest, FlushPutsWhatIsThereAndReOpenContinuesTheSamePart) {
    start();
    const std::string data = bytesOf(1100, 2);
    auto w = writer("flushed");
    auto handle = ctx();
    w->write(handle, data.data(), 1000);
    w->flush(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    EXPECT_TRUE(w->isFlushed());
    // The flushed bytes can be read as a complete object although the writer is not closed.
    EXPECT_EQ(*stored("flushed"), data.substr(0, 1000));
    w->flush(handle);  // a second flush does nothing
    ASSERT_TRUE(handle->isOk());
    // The CRC-64 of the 996 bytes that survive the re-open. The caller has to supply it, and the
    // writer carries on from there; a value over all 1000 bytes would not match the store's CRC-64
    // at close.
    const uint64_t crc = WcomCrc64::CalcCrc(0, data.data(), 996);
    // The argument is the number of bytes to drop from the end, not an offset: 1000 less 4 puts
    // the next write at 996.
    w->reOpen(handle, 4);
    w->setCrc64(crc);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    w->write(handle, data.data() + 996, 20);
    w->close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    // Close puts the whole object again under the same key, replacing the 1000 bytes of the flush.
    EXPECT_EQ(*stored("flushed"), data.substr(0, 1016));
    EXPECT_TRUE(tempFiles().empty());

    // Past one part a flush is refused and the writer goes on failing nothing else.
    auto big = writer("too-big");
    // 9 MiB is more than one part, so part of the data has already left for a multipart upload and
    // can no longer be sent as one put.
    const std::string more = bytesOf(9 << 20, 4);
    big->write(handle, more.data(), static_cast<int64_t>(more.size()));
    ASSERT_TRUE(handle->isOk());
    big->flush(handle);
    EXPECT_EQ(handle->getWfsStatus()->getMessage(),
              "Local file should be smaller than 8MB when needing to be return. Somthing wrong happened");
}

// The store's CRC-64 is checked against the bytes written: a different one fails the close; an
// answer that names none, or names two, checks nothing, and the write stands as with a store that
// gives none.
TEST_F(WfsFileWriterTest, ADifferentStoreCrcIsAMismatchAndAnUnknownOneChecksNothing) {
    start();
    // With the emulator's own CRC-64 off, the sole CRC headers in the answers are those added by
    // the fault rules below.
    ASSERT_EQ(objects().request("POST", "/__control/config", R"({"crc64": false})").status, 200);
    // The value for the three bytes each case writes; the mismatch message must quote it as the
    // client's checksum beside the store's 1.
    const std::string crc = std::to_string(WcomCrc64::CalcCrc(0, "abc", 3));
    struct Case {
        const char* name;
        const char* rule;  // a fault rule of the put, or none
        bool mismatch;
    } cases[] = {
        {"none", nullptr, false},
        {"two", R"({"method": "PUT", "add_headers": [["x-kvy-hash-crc64ecma", "1"], ["x-kvy-hash-crc64ecma", "2"]]})",
         false},
        {"a different one", R"({"method": "PUT", "add_headers": [["x-kvy-hash-crc64ecma", "1"]]})", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rule) {
            ASSERT_EQ(objects().request("POST", "/__control/fault", c.rule).status, 200);
        }
        // A key per case, so that an object stored by an earlier case cannot make a later one
        // pass.
        const std::string key = "crc-" + std::to_string(n++);
        auto w = writer(key);
        auto handle = ctx();
        w->write(handle, "abc", 3);
        w->close(handle);
        if (c.mismatch) {
            EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::ChecksumMismatch);
            EXPECT_EQ(handle->getWfsStatus()->getMessage(),
                      "WfsBePutRequest crc64 mismatch, [ClientChecksum]: " + crc + ", [ServerChecksum]: 1");
        } else {
            EXPECT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
            auto back = stored(key);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, "abc");
        }
        // The rules match every PUT, so one left in place would also act on the following case.
        ASSERT_EQ(objects().request("DELETE", "/__control/fault").status, 200);
    }
    // With CRC checks off nothing is compared and the CRC stays 0.
    options_->setEnableCrc64(false);
    auto off = writer("crc-off");
    auto ok = ctx();
    off->write(ok, "abc", 3);
    off->close(ok);
    EXPECT_TRUE(ok->isOk());
    EXPECT_EQ(off->getCrc64(), 0u);
}

// A put the store answered 200 with an error document stored nothing: with CRC-64 checks off
// too, the close that sent it fails and the writer stays failed, for a put from a local file
// and from memory, with or without the store's error headers, of a data object and of a
// checksum file alike.
TEST_F(WfsFileWriterTest, APutAnsweredWithAnErrorDocumentIsAFailure) {
    struct Case {
        const char* key;
        const char* async;
        bool checksumFile;
        bool errorHeaders;
    };
    // The rows vary upload mode, kind of writer and presence of error headers. Since CRC checks
    // are off throughout, the error document is what has to give the failure away.
    for (const Case& k : {Case{"errdoc-file", "true", false, true}, Case{"errdoc-memory", "false", false, true},
                          Case{"errdoc-body-only", "true", false, false}, Case{"errdoc-meta", "true", true, true}}) {
        SCOPED_TRACE(k.key);
        start({{"upload.async.enable", k.async}, {"retry.count", "0"}});
        // Has to follow start(), which enables the flag again in each round.
        options_->setEnableCrc64(false);
        const std::string key = k.key;
        // The checksum writer derives its object name from the data key and the generation stamp
        // given to it, here 4.
        const std::string object = k.checksumFile ? key + "_4.meta" : key;
        if (k.errorHeaders) {
            ASSERT_EQ(objects()
                          .request("POST", "/__control/error",
                                   R"({"code": "InternalError", "status": 200, "method": "PUT", "path_regex": ")" +
                                       key + R"("})")
                          .status,
                      200);
        } else {
            // This answer has status 200 and nothing but a body, so the failure can be recognised
            // only by reading the document in it.
            ASSERT_TRUE(
                objects().addFault(R"({"method": "PUT", "path_regex": ")" + key +
                                   R"(", "status": 200, "body": "<Error><Code>InternalError</Code></Error>"})"));
        }
        auto handle = ctx();
        if (k.checksumFile) {
            WfsDataChecksumWriter checksums(config_, service_, 4, service_->getKvyFullPath(key, false), nullptr,
                                            options_);
            checksums.write(handle, "abc", 3);
            checksums.close(handle);
        } else {
            auto w = writer(key);
            w->write(handle, "abc", 3);
            w->close(handle);
            auto again = ctx();
            w->close(again);
            EXPECT_EQ(again->getWfsStatus()->getMessage(), "Kvy writer has already failed");
        }
        EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::IOError) << handle->getWfsStatus()->toString();
        // The code from the error document must be passed on in the message, so that the caller
        // learns why a put with status 200 failed.
        EXPECT_NE(handle->getWfsStatus()->getMessage().find("InternalError"), std::string::npos)
            << handle->getWfsStatus()->toString();
        EXPECT_FALSE(stored(object));
        EXPECT_TRUE(tempFiles().empty());
    }
}

// A relative staging path is not accepted. Creating the writer still succeeds; the error comes
// with the first write, which is when a local file is needed.
TEST_F(WfsFileWriterTest, NoUsableTemporaryDirectoryFailsTheFirstWrite) {
    start({{"tmp.data.dirs", "relative/dir"}});
    auto w = writer("nowhere");
    auto handle = ctx();
    w->write(handle, "x", 1);
    // The run of spaces inside the message is part of the text, and the comparison is exact.
    EXPECT_EQ(handle->getWfsStatus()->getMessage(),
              "Failed to open local temp file at any                         local path, please check local path "
              "config");
    auto again = ctx();
    w->write(again, "x", 1);
    EXPECT_EQ(again->getWfsStatus()->getMessage(), "Kvy writer has already failed");
}

// The checksum file is a 7-byte header followed by a 4-byte CRC32C per 512 bytes of data. 700
// bytes make two chunks, of 512 and 188 bytes, hence 7 + 8 = 15 bytes.
TEST_F(WfsFileWriterTest, TheChecksumFileFollowsItsDataAcrossAFlushAndReOpen) {
    start();
    const std::string data = bytesOf(1024, 6);
    // The stamp goes into the name with its sign, so -3 gives "_-3.meta".
    WfsDataChecksumWriter checksums(config_, service_, -3, service_->getKvyFullPath("blk", false), nullptr, options_);
    EXPECT_EQ(*checksums.getChecksumPath(), *service_->getKvyFullPath("blk", false) + "_-3.meta");
    auto handle = ctx();
    checksums.write(handle, data.data(), 700);
    checksums.flush(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    auto sums = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    auto first = stored("blk_-3.meta");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 15u);
    EXPECT_TRUE(sums->verifyChunkedSums(data.data(), 700, first->data() + 7, 8, "blk", 0)->ok());
    // The flush summed an unfinished chunk of 188 bytes. Re-opening takes that sum back, and the
    // next 324 bytes complete the chunk to 512, so its sum is replaced and the file stays at 15
    // bytes.
    checksums.reOpen(handle);
    checksums.write(handle, data.data() + 700, 324);
    checksums.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    auto last = stored("blk_-3.meta");
    ASSERT_EQ(last->size(), 15u);
    EXPECT_TRUE(sums->verifyChunkedSums(data.data(), 1024, last->data() + 7, 8, "blk", 0)->ok());
    EXPECT_TRUE(tempFiles().empty());
}

// The sum of the unfinished chunk can be taken back only if the writer remembers where it starts.
// A repeated flush must not move that point, or the sum of the 188 bytes would stay in the file.
TEST_F(WfsFileWriterTest, ASecondFlushWithNothingWrittenKeepsTheChecksumRollbackPoint) {
    start();
    const std::string data = bytesOf(1024, 7);
    WfsDataChecksumWriter checksums(config_, service_, 9, service_->getKvyFullPath("twice", false), nullptr, options_);
    auto handle = ctx();
    checksums.write(handle, data.data(), 700);
    checksums.flush(handle);
    checksums.flush(handle);
    checksums.reOpen(handle);
    checksums.write(handle, data.data() + 700, 324);
    checksums.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    auto meta = stored("twice_9.meta");
    ASSERT_TRUE(meta);
    // Two sums for 1024 bytes: an old one left behind would make the file longer.
    ASSERT_EQ(meta->size(), 15u);
    auto sums = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
    EXPECT_TRUE(sums->verifyChunkedSums(data.data(), 1024, meta->data() + 7, 8, "twice", 0)->ok());
}

// The length is left unset, since the writers record it in the block as data comes in. Location
// and id form the object key, and the stamp goes into the checksum file's name.
std::shared_ptr<WfsLocatedBlock> locatedBlock(int64_t id, int64_t stamp, const std::string& location) {
    auto block = std::make_shared<WfsLocatedBlock>();
    block->setBlockId(id);
    block->setGenerationStamp(stamp);
    block->setBackendLocation(text(location));
    return block;
}

// Block 1073741825 with stamp 1001 becomes two objects side by side, the data under its id and the
// checksums under id_1001.meta.
TEST_F(WfsFileWriterTest, ANormalBlockIsItsDataObjectAndChecksumFile) {
    start();
    const std::string data = bytesOf(1000, 8);
    auto block = locatedBlock(1073741825, 1001, ".tqrdata");
    // The last argument selects the kind of block: false writes one data object, true, as in the
    // composed tests below, a directory of slices.
    WfsBlockNormalWriter writer(config_, service_, block, options_, text("IA"), false);
    auto handle = ctx();
    writer.init(handle);
    ASSERT_TRUE(handle->isOk());
    writer.write(handle, data.data(), 600);
    // The block's length follows each write and does not wait for close.
    EXPECT_EQ(block->getNumBytes(), 600);
    // A normal block cannot be flushed; that changes nothing and writing goes on.
    writer.flush(handle);
    EXPECT_EQ(handle->getWfsStatus()->getMessage(), "Flush not supported for cloud normal block");
    EXPECT_EQ(block->getNumBytes(), 600);
    // The old handle holds the refused flush. The writer is not failed by it, so a new handle is
    // all that is needed to go on.
    handle = ctx();
    writer.write(handle, data.data() + 600, 400);
    writer.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    EXPECT_EQ(block->getNumBytes(), 1000);
    EXPECT_EQ(block->getBlockCrc64(), WcomCrc64::CalcCrc(0, data.data(), data.size()));
    EXPECT_EQ(*stored(".tqrdata/1073741825"), data);
    auto meta = stored(".tqrdata/1073741825_1001.meta");
    ASSERT_TRUE(meta);
    // 1000 bytes are two chunks of up to 512, so 7 + 2 * 4 bytes.
    EXPECT_EQ(meta->size(), 15u);
    auto doc = objectState();
    const auto& objectsOf = (*doc)["buckets"]["writers"];
    EXPECT_STREQ(objectsOf["data/.tqrdata/1073741825"]["headers"]["x-kvy-storage-class"].GetString(), "IA");
    // In a normal block just the data object gets the storage class. A composed block differs: its
    // checksum files carry the class too.
    EXPECT_FALSE(objectsOf["data/.tqrdata/1073741825_1001.meta"]["headers"].HasMember("x-kvy-storage-class"));
}

TEST_F(WfsFileWriterTest, ABlockLocationThatWouldLeaveItsDirectoryIsRefused) {
    start();
    // Refused are the empty location, an absolute one, those with ".." or "." components, an empty
    // component as in "a//b", and line breaks.
    for (const char* location : {"", "/abs", "../up", "a/../../b", "a//b", "a\r\nb", "./x"}) {
        SCOPED_TRACE(location);
        WfsNormalBlockWriter writer(config_, service_, locatedBlock(5, 1, location), options_, nullptr);
        auto handle = ctx();
        writer.init(handle);
        EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        // Writing on after the refused init must not succeed either; the journal check below
        // confirms that nothing was sent.
        writer.write(handle, "x", 1);
        EXPECT_FALSE(handle->isOk());
    }
    EXPECT_EQ(requestsLike("PUT", ""), 0);
    // A name that merely begins with a dot is accepted, unlike a "." component, and so is a
    // trailing slash.
    for (const char* location : {".tqrdata", "a/b", "loc/"}) {
        EXPECT_TRUE(WfsBlockWriter::isSafeLocation(text(location))) << location;
    }
}

// A composed block's slices as the store holds them: slice index -> bytes, with each
// slice's checksum file checked against its bytes.
std::map<int, std::string> slicesOf(const std::string& blockKey, int64_t stamp,
                                    const std::function<std::shared_ptr<std::string>(const std::string&)>& stored) {
    std::map<int, std::string> out;
    // Goes through sixteen indexes and skips gaps instead of stopping at the first, so that a
    // slice stored at an unexpected index still shows up in the caller's count.
    for (int i = 0; i < 16; ++i) {
        const std::string slice = blockKey + "/" + std::to_string(i);
        auto bytes = stored(slice);
        if (!bytes) continue;
        out[i] = *bytes;
        auto meta = stored(slice + "_" + std::to_string(stamp) + ".meta");
        EXPECT_TRUE(meta) << slice;
        if (!meta) continue;
        EXPECT_EQ(static_cast<int64_t>(meta->size()),
                  WfsBlockMetaFile::expectedSize(static_cast<int64_t>(bytes->size())))
            << slice;
        auto sums = WfsDataChecksum::newDataChecksum(WfsChecksumType_CRC32C, 512);
        EXPECT_TRUE(sums->verifyChunkedSums(bytes->data(), static_cast<int64_t>(bytes->size()), meta->data() + 7,
                                            static_cast<int64_t>(meta->size()) - 7, slice, 0)
                        ->ok())
            << slice;
    }
    return out;
}

// Compares the slices left in the store, and the puts it took to get there, for different flush
// patterns. The put count tells a merged slice, which is sent again at each flush, from one that
// was finished.
TEST_F(WfsFileWriterTest, AComposedBlockFinishesASliceOnFlushOrMergesSmallOnes) {
    // Each step: 'w' writes the next n bytes, 'f' flushes; close follows the last step.
    struct Step {
        char op;
        int64_t n;
    };
    struct Case {
        std::string name;
        std::string threshold;
        std::vector<Step> steps;
        std::vector<int64_t> slices;  // lengths of slices 0, 1, ...
        // Can exceed the number of slices, since a merged slice is put again whole each time it
        // has grown.
        int dataPuts;                 // puts of slice objects
    };
    // In "threshold reached" the first flush puts 1000 bytes, below 1024, so the slice stays open.
    // The second puts it again at 1100 bytes and finishes it, and close puts the last 50 as slice
    // 1: two slices, three puts. In "flush twice" the second flush has nothing new and sends
    // nothing. After {10, flush} close does not put the slice again either.
    const std::vector<Case> cases = {
        {"merge off", "0", {{'w', 100}, {'f', 0}, {'w', 100}}, {100, 100}, 2},
        {"merged", "", {{'w', 100}, {'f', 0}, {'w', 100}, {'f', 0}, {'w', 100}}, {300}, 3},
        {"threshold reached", "1024", {{'w', 1000}, {'f', 0}, {'w', 100}, {'f', 0}, {'w', 50}}, {1100, 50}, 3},
        {"flush twice", "", {{'w', 700}, {'f', 0}, {'f', 0}, {'w', 324}}, {1024}, 2},
        {"close after a merge flush", "", {{'w', 10}, {'f', 0}}, {10}, 1},
        {"many writes in one slice", "0", {{'w', 3}, {'w', 600}, {'w', 1}}, {604}, 1},
    };
    int64_t id = 1073741900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> keys;
        // An empty threshold leaves the key out, so the store's default applies: 1048576 bytes, as
        // the next test checks.
        if (!c.threshold.empty()) keys["flush.merge.threshold.size"] = c.threshold;
        start(keys);
        const std::string data = bytesOf(4096, static_cast<int>(id % 7));
        // Every case gets a block id of its own, so slices of an earlier case are not found under
        // this block's key.
        auto block = locatedBlock(++id, 1002, ".tqrdata");
        WfsBlockNormalWriter writer(config_, service_, block, options_, text("IA"), true);
        auto handle = ctx();
        writer.init(handle);
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        const auto before = objects().journal().size();
        int64_t at = 0;
        for (const Step& step : c.steps) {
            if (step.op == 'w') {
                writer.write(handle, data.data() + at, step.n);
                at += step.n;
                EXPECT_EQ(block->getNumBytes(), at);
            } else {
                writer.flush(handle);
            }
            ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        }
        writer.close(handle);
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        const std::string blockKey = ".tqrdata/" + std::to_string(id);
        auto slices = slicesOf(blockKey, 1002, [this](const std::string& key) { return stored(key); });
        ASSERT_EQ(slices.size(), c.slices.size());
        int64_t offset = 0;
        for (size_t i = 0; i < c.slices.size(); ++i) {
            ASSERT_TRUE(slices.contains(static_cast<int>(i))) << i;
            // The slices in index order must join up to the written data without gap or overlap;
            // offset follows where each should begin.
            EXPECT_EQ(slices[static_cast<int>(i)], data.substr(static_cast<size_t>(offset), c.slices[i])) << i;
            offset += c.slices[i];
        }
        EXPECT_EQ(block->getNumBytes(), offset);
        int puts = 0;
        auto journal = objects().journal();
        for (size_t i = before; i < journal.size(); ++i) {
            const auto& e = journal[i];
            const std::string target = wirax::testing::percentDecoded(e.target());
            // Checksum files are left out of the count, as they are put alongside the slices.
            puts += e.method == "PUT" && target.starts_with("/writers/data/" + blockKey + "/") &&
                    target.find(".meta") == std::string::npos;
        }
        EXPECT_EQ(puts, c.dataPuts);
        // Slices and their checksum files both carry the block's storage class.
        auto doc = objectState();
        const auto& bucket = (*doc)["buckets"]["writers"];
        const std::string meta = "data/" + blockKey + "/0_1002.meta";
        ASSERT_TRUE(bucket.HasMember(meta.c_str()));
        EXPECT_STREQ(bucket[meta.c_str()]["headers"]["x-kvy-storage-class"].GetString(), "IA");
        EXPECT_TRUE(tempFiles().empty());
    }
}

// A slice can be merged only while it can still be flushed as one put, and the file writer refuses
// a flush past one part. That is why 16 MiB is cut to 8 MiB. Zero means that every flush finishes
// its slice, and array blocks get it whatever the default.
TEST_F(WfsFileWriterTest, TheComposedMergeThresholdIsCappedAtOnePartAndOffForArrayBlocks) {
    struct Case {
        std::map<std::string, std::string> keys;
        int64_t threshold;
    };
    for (const Case& c : {Case{{}, 1048576}, Case{{{"flush.merge.threshold.size", "16777216"}}, 8388608},
                          Case{{{"flush.merge.threshold.size", "0"}}, 0}, Case{{{"array.block.enable", "true"}}, 0}}) {
        start(c.keys);
        WfsComposedBlockWriter writer(config_, service_, locatedBlock(7, 1, "loc"), options_, nullptr);
        auto handle = ctx();
        writer.init(handle);
        ASSERT_TRUE(handle->isOk());
        EXPECT_EQ(writer.getMergeThreshold(), c.threshold);
        EXPECT_EQ(*writer.getSliceDirectory(), *service_->getKvyFullPath("loc/7", false) + "/");
    }
    // A writer continuing a block starts at its first slice and counts the bytes before it.
    auto block = locatedBlock(8, 4, "loc");
    // Starts at slice 3 with 3000 bytes already in the block, so four more bytes go to loc/8/3 and
    // the length becomes 3004. Slice 0 is neither needed nor created.
    WfsComposedBlockWriter writer(config_, service_, block, options_, nullptr, 3, 3000);
    auto handle = ctx();
    writer.init(handle);
    writer.write(handle, "abcd", 4);
    writer.close(handle);
    ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
    EXPECT_EQ(block->getNumBytes(), 3004);
    EXPECT_EQ(*stored("loc/8/3"), "abcd");
    EXPECT_FALSE(stored("loc/8/0"));
    // An unsafe location is refused before anything is written.
    WfsComposedBlockWriter unsafe(config_, service_, locatedBlock(9, 1, "../x"), options_, nullptr);
    auto refused = ctx();
    unsafe.init(refused);
    EXPECT_EQ(refused->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    unsafe.write(refused, "x", 1);
    EXPECT_FALSE(refused->isOk());
}

// A closed writer's object is complete: closing it again sends nothing, whether it went out
// in one put or as a multipart upload.
TEST_F(WfsFileWriterTest, ASecondCloseSendsNothing) {
    start();
    for (const int64_t length : {int64_t{1000}, kPart + 1}) {
        SCOPED_TRACE(length);
        const std::string data = bytesOf(static_cast<size_t>(length), 3);
        const std::string key = "twice-" + std::to_string(length);
        auto w = writer(key);
        auto handle = ctx();
        w->write(handle, data.data(), length);
        w->close(handle);
        ASSERT_TRUE(handle->isOk()) << handle->getWfsStatus()->toString();
        // The total over all methods, so that neither a repeated put nor a second completion of
        // the multipart upload would go unnoticed.
        const auto sent = objects().journal().size();
        w->close(handle);
        EXPECT_TRUE(handle->isOk());
        EXPECT_EQ(objects().journal().size(), sent);
        auto got = stored(key);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == data);
    }
}

}  // namespace wfs_file_writer_test
