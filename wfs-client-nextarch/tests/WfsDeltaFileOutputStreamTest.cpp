// Writing delta files against the namespace and object-store emulators: the delta block
// writer (object names, the record's length, blocks without bytes, finished blocks, unsafe
// locations) and the delta file output stream (blocks cut at 16 GiB and then at the block
// size, seeks that end a block, registration at flush and close, sticky failures, a dropped
// stream's upload and lease), with files written at random offsets read back byte for byte
// through the input stream.
#include "wfs-client-nextarch/core/io/WfsDeltaFileOutputStreamImpl.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/cpp/RequestJournal.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsDeltaBlockWriter.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-client-nextarch/core/io/WfsFileWriter.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsDeltaBlockInfo.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace wfs_delta_output_stream_test {

using wfs_block_testing::bytesOf;
using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

// The size at which a block's bytes start leaving for the object store before the block ends.
// Tests append a little more than this to get an upload that is still pending, and stay far below
// it when a block must be stored only once it is finished.
constexpr int64_t kPart = WfsFileWriter::kPartSize;
// seedFile gives this id to the files it creates, so two paths seeded in one test share the same
// delta directory. Tests that write bytes to several files keep them apart by generation.
constexpr uint64_t kFileId = 16385;
// Has to be positive, since open refuses 0 and negative generations with InvalidArgument.
constexpr int64_t kGeneration = 3;
constexpr int32_t kCreateRandomWrite = 0x8001;

// Fixture for both layers. A test calls start() first, because the store, service, options and
// config are null until then. Writers are then built directly with blockWriter, or whole streams
// with openStream. Results are judged from outside: by objects in the object store, RPCs counted
// at the namespace service, files left in the temp directory, and the store's count of open
// streams.
class WfsDeltaFileOutputStreamTest : public wirax::testing::WfsDataSideSuite {
protected:
    // The suite name is also the bucket name: objectRequests and storedBlocks look for "deltaout"
    // literally, so the strings have to change together.
    WfsDeltaFileOutputStreamTest() : WfsDataSideSuite("deltaout") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before its results are used.
        if (HasFatalFailure()) return;
        tmp_ = stagingDir("delta-out-tmp-");
        // Turns on CRC64 at the object-store emulator, the counterpart of setEnableCrc64(true) on
        // the client options in start().
        ASSERT_EQ(objects().request("POST", "/__control/config", R"({"crc64": true})").status, 200);
    }

    void start(std::map<std::string, std::string> keys = {}) {
        // emplace leaves an existing key alone, so a test that passes its own tmp.data.dirs would
        // keep it, though tempFiles() would still look in tmp_.
        keys.emplace("tmp.data.dirs", tmp_);
        store_ = startStore(dataStoreConfig(keys));
        ASSERT_TRUE(store_);
        service_ = store_->getWfsStoreContext()->getBackendService();
        options_ = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
        options_->setEnableCrc64(true);
        config_ = store_->getWfsStoreContext()->getConfig();
    }
    // A handle carries the status of the calls made with it. Tests take a new one whenever an
    // outcome must come from the call itself and not from an earlier failure still recorded in the
    // handle.
    Ctx ctx() { return store_->createWfsStoreHandleCtx(nullptr); }
    static std::string describe(const Ctx& c) { return c->getWfsStatus()->toString(); }

    // A file under construction at the namespace service, as createFile left it.
    void seedFile(const std::string& path, int64_t length = 0, const std::string& extra = "") {
        // The extra text is spliced in raw behind the last field, so it has to start with a comma,
        // as in the append test. The path is not escaped either.
        const std::string json = R"([{"path": ")" + path + R"(", "fileId": )" + std::to_string(kFileId) +
                                 R"(, "length": )" + std::to_string(length) + R"(, "deltaGeneration": )" +
                                 std::to_string(kGeneration) + R"(, "underConstruction": true)" + extra + "}]";
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }
    // The defaults agree with what seedFile registers and with deltaKey: same id, same generation,
    // and ".tqrdata" as the directory. A null location is allowed and means that the status names
    // none.
    static std::shared_ptr<WfsFileStatus> fileStatus(std::shared_ptr<std::string> location = text(".tqrdata"),
                                                     int64_t generation = kGeneration, int64_t length = 0) {
        auto status = std::make_shared<WfsFileStatus>();
        status->setFileId(kFileId);
        status->setDeltaGeneration(generation);
        status->setBackendLocation(std::move(location));
        status->setLen(length);
        return status;
    }
    // Replaces the caller's handle with a fresh one before opening, which drops any failure it
    // held. The stream is returned even when open was refused, so the caller has to look at the
    // handle first. The default status is built anew for each call, so streams do not share one.
    std::shared_ptr<WfsDeltaFileOutputStreamImpl> openStream(Ctx& c, const std::string& path, int64_t blockSize,
                                                             std::shared_ptr<WfsFileStatus> status = fileStatus()) {
        auto stream = std::make_shared<WfsDeltaFileOutputStreamImpl>();
        c = ctx();
        stream->open(c, store_, text(path), std::move(status), kCreateRandomWrite, 0644, false, 1, blockSize,
                     std::make_shared<WdoOperationOptions>());
        return stream;
    }
    // The record is shared with the caller, which can therefore watch its byte count change while
    // the writer runs.
    std::shared_ptr<WfsDeltaBlockWriter> blockWriter(std::shared_ptr<WfsFileStatus> status, int32_t index,
                                                     std::shared_ptr<WfsDeltaBlockInfo> record) {
        return std::make_shared<WfsDeltaBlockWriter>(config_, service_, std::move(status), index, std::move(record),
                                                     options_, nullptr);
    }

    std::shared_ptr<std::string> stored(const std::string& key) { return storedObject(service_, options_, key); }
    // The object's bytes as text, "<no object>" when there is none.
    std::string bytesAt(const std::string& key) {
        auto bytes = stored(key);
        return bytes ? *bytes : "<no object>";
    }
    // For index 0 this gives ".tqrdata/16385.delta/3/0". This is the key as the client's service
    // takes it; in the emulator's own listing the same object has "data/" in front.
    std::string deltaKey(int32_t index) const {
        return ".tqrdata/" + std::to_string(kFileId) + ".delta/" + std::to_string(kGeneration) + "/" +
               std::to_string(index);
    }
    // Object-store requests of a method on the bucket.
    int objectRequests(const std::string& method) {
        // The journal runs on since the last reset of the emulator, so a test that wants the count
        // of one step has to reset first.
        int n = 0;
        for (const auto& entry : objects().journal())
            n += entry.method == method && entry.path.starts_with("/deltaout");
        return n;
    }
    std::vector<std::string> tempFiles() const { return privateTempFiles(tmp_); }

    static rapidjson::Document namespaceJson(const char* what) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", what).body.c_str());
        return doc;
    }
    static int rpcs(const char* type) {
        auto doc = namespaceJson("/__control/rpcs");
        // A type that has not been called has no entry, and rapidjson asserts on a lookup of a
        // missing member, so the test for the member comes first.
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // The parameters element of the last RPC of `type`.
    static std::string lastXml(const std::string& type) {
        auto doc = namespaceJson("/__control/rpcs");
        const auto& list = doc["rpcs"];
        // Walks from the newest entry back. The index is unsigned, so i stays one above the entry
        // it names and the loop ends at 0 without wrapping.
        for (rapidjson::SizeType i = list.Size(); i > 0; --i) {
            const auto& rpc = list[i - 1];
            // Entries without a string header are passed over, because GetString asserts on any
            // other type.
            if (rpc.HasMember("header") && rpc["header"].IsString() && type == rpc["header"].GetString()) {
                return rpc["xml"].GetString();
            }
        }
        return "<none>";
    }
    // Tests compare this count before and after a step to see whether a stream took its lease or
    // gave it back.
    int openStreams() const { return store_->getWfsStoreContext()->getOpenedOutputStream(); }
    // The indexes of the delta blocks of a generation that the object store holds.
    static std::set<int> storedBlocks(int64_t generation) {
        // The closing slash keeps generation 2 from matching the objects of generation 21. With
        // generation 21, the key "data/.tqrdata/16385.delta/21/1" yields index 1.
        const std::string prefix =
            "data/.tqrdata/" + std::to_string(kFileId) + ".delta/" + std::to_string(generation) + "/";
        std::set<int> out;
        auto doc = objectState();
        // Without the bucket there are no blocks, and the lookup below would assert on the missing
        // member.
        if (!(*doc)["buckets"].HasMember("deltaout")) return out;
        for (const auto& object : (*doc)["buckets"]["deltaout"].GetObject()) {
            const std::string key = object.name.GetString();
            if (key.starts_with(prefix)) out.insert(std::stoi(key.substr(prefix.size())));
        }
        return out;
    }

    // The whole file through the input stream.
    std::string readBack(const std::string& path) {
        // Opens a separate input stream on the path, so it sees what was completed at the
        // namespace service and not what an output stream still holds. It uses EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        auto in = std::make_shared<WfsFileInputStream>();
        auto c = ctx();
        in->open(c, store_, text(path), false, std::make_shared<WdoOperationOptions>(), text("reader"));
        EXPECT_TRUE(c->isOk()) << describe(c);
        std::string got;
        std::string buffer(1 << 20, '\0');
        for (;;) {
            int64_t n = 0;
            in->read(c, buffer.data(), static_cast<int64_t>(buffer.size()), n);
            // Both a failure and the end of the file leave the loop here; the check behind the
            // loop tells them apart. A read may fill only part of the buffer, so just n bytes are
            // kept.
            if (!c->isOk() || n <= 0) break;
            got.append(buffer.data(), static_cast<size_t>(n));
        }
        EXPECT_TRUE(c->isOk()) << describe(c);
        in->close(c);
        return got;
    }
    // Names the place of a mismatch, so that callers can compare with EXPECT_TRUE and keep
    // megabytes of binary data out of the failure message. If one string is a prefix of the other,
    // the place is the shorter length: "abc" against "abcd" gives "first difference at 3 of 3
    // (want 4)".
    static std::string firstDifference(const std::string& got, const std::string& want) {
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        return "first difference at " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
               std::to_string(want.size()) + ")";
    }

    // Set in SetUp, before start() hands it to the store as its temp directory.
    std::string tmp_;
    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    std::shared_ptr<WfsStoreConfig> config_;
};

// --- the delta block writer ---------------------------------------------------------------

TEST_F(WfsDeltaFileOutputStreamTest, DeltaBlockObjectsAreNamedAfterFileGenerationAndIndex) {
    start();
    // The function only formats the directory part, with its closing slash, and prints a negative
    // generation as it is. Refusing such a generation is left to the stream's open.
    EXPECT_EQ(*WfsDeltaBlockWriter::makeDeltaKvyKey("1234", 7), "1234.delta/7/");
    EXPECT_EQ(*WfsDeltaBlockWriter::makeDeltaKvyKey("1234", -2), "1234.delta/-2/");
    struct Case {
        const char* location;  // null: none
        int64_t generation;
        int32_t index;
        std::string key;
    };
    const std::string id = std::to_string(kFileId);
    // A null and an empty location both put the delta directory at the top, and "loc" and "loc/"
    // give the same single slash. A location with inner slashes is kept whole.
    for (const Case& c : {Case{nullptr, 7, 0, id + ".delta/7/0"}, Case{"", 7, 1, id + ".delta/7/1"},
                          Case{"loc", 7, 2, "loc/" + id + ".delta/7/2"}, Case{"loc/", 7, 3, "loc/" + id + ".delta/7/3"},
                          Case{"a/b", 12, 9, "a/b/" + id + ".delta/12/9"}}) {
        SCOPED_TRACE(c.key);
        auto record = std::make_shared<WfsDeltaBlockInfo>();
        auto w = blockWriter(fileStatus(c.location ? text(c.location) : nullptr, c.generation), c.index, record);
        auto handle = ctx();
        w->init(handle);
        const std::string data = bytesOf(3000, c.index);
        // Two writes go into one block: the record stands at 1000 + 2000 = 3000 before close, so
        // it counts accepted bytes and does not wait for the object to be stored.
        w->write(handle, data.data(), 1000);
        w->write(handle, data.data() + 1000, 2000);
        ASSERT_TRUE(handle->isOk()) << describe(handle);
        EXPECT_EQ(record->getNumBytes(), 3000);
        w->close(handle);
        ASSERT_TRUE(handle->isOk()) << describe(handle);
        auto back = stored(c.key);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == data);
    }
}

TEST_F(WfsDeltaFileOutputStreamTest, ABlockWithoutBytesHasNoObjectAndAFinishedBlockTakesNoMore) {
    start();
    auto record = std::make_shared<WfsDeltaBlockInfo>();
    auto empty = blockWriter(fileStatus(), 0, record);
    auto handle = ctx();
    empty->init(handle);
    // Neither flush nor close may create an object for a block that got no bytes; the PUT count
    // below would show an empty one.
    empty->flush(handle);
    empty->close(handle);
    ASSERT_TRUE(handle->isOk()) << describe(handle);
    EXPECT_EQ(objectRequests("PUT"), 0);
    EXPECT_EQ(record->getNumBytes(), 0);

    // Closed twice, or flushed then closed: one object, put once, never replaced.
    for (bool flushFirst : {false, true}) {
        SCOPED_TRACE(flushFirst ? "flush, close" : "close, close");
        // The reset empties the emulator, its journal included, so each round can expect exactly
        // one PUT. It takes the bucket away too, which is why the bucket is created again before
        // the writer runs.
        ASSERT_TRUE(objects().reset());
        ASSERT_EQ(objects().request("POST", "/__control/buckets", R"(["deltaout"])").status, 200);
        auto r = std::make_shared<WfsDeltaBlockInfo>();
        auto w = blockWriter(fileStatus(), 1, r);
        w->init(handle);
        w->write(handle, "abc", 3);
        if (flushFirst) w->flush(handle);
        w->close(handle);
        w->close(handle);
        ASSERT_TRUE(handle->isOk()) << describe(handle);
        EXPECT_EQ(objectRequests("PUT"), 1);
        // The refused write gets a handle of its own, so that the shared one stays OK for the next
        // round.
        auto late = ctx();
        w->write(late, "defg", 4);
        EXPECT_EQ(late->getWfsStatus()->getCode(), WfsCode::IOError);
        // The refused bytes must not be counted: the stored object has 3 bytes, and a record of 7
        // would describe data that does not exist.
        EXPECT_EQ(r->getNumBytes(), 3);
        EXPECT_EQ(bytesAt(deltaKey(1)), "abc");
    }
}

TEST_F(WfsDeltaFileOutputStreamTest, LocationsThatWouldLeaveTheirDirectoryNeverBecomeKeys) {
    start();
    // Covers parent and current directory segments, an absolute path, an empty segment inside the
    // path, line breaks and a backslash. A single slash at the end is not among them; the naming
    // test accepts "loc/".
    for (const char* location : {"../x", "/abs", "a/../b", "a/./b", "a//b", "..", "a\r\nb", "a\\b"}) {
        SCOPED_TRACE(location);
        auto record = std::make_shared<WfsDeltaBlockInfo>();
        auto w = blockWriter(fileStatus(text(location)), 0, record);
        auto handle = ctx();
        // The status is read only after the write, so it does not matter to the test whether init
        // or write reports the location. What counts is that no bytes are recorded and no object
        // path exists.
        w->init(handle);
        w->write(handle, "abc", 3);
        EXPECT_EQ(handle->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(record->getNumBytes(), 0);
        EXPECT_FALSE(w->getObjectPath());
        // The stream refuses such a file at open, before its lease is taken.
        Ctx c;
        const int before = openStreams();
        auto stream = openStream(c, "/refused", 1024, fileStatus(text(location)));
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(openStreams(), before);
    }
    // Checked once for all the locations above: neither the writers nor the refused streams sent
    // anything.
    EXPECT_EQ(objectRequests("PUT"), 0);
}

TEST_F(WfsDeltaFileOutputStreamTest, AFailedWriteLeavesTheRecordAtTheAcceptedBytes) {
    // Without retries, so that the injected failure reaches the writer.
    start({{"upload.async.enable", "false"}, {"retry.count", "0"}});
    // Fails PUT requests whose path contains "delta", which covers the block objects written
    // below.
    ASSERT_EQ(objects()
                  .request("POST", "/__control/error",
                           R"({"code": "InternalError", "count": 5, "method": "PUT", "path_regex": "delta"})")
                  .status,
              200);
    auto record = std::make_shared<WfsDeltaBlockInfo>();
    auto w = blockWriter(fileStatus(), 0, record);
    auto handle = ctx();
    w->init(handle);
    const std::string data = bytesOf(kPart, 4);
    // A full part is accepted although its upload is going to fail; the error shows up only in a
    // later write.
    w->write(handle, data.data(), kPart);
    ASSERT_TRUE(handle->isOk()) << describe(handle);
    int64_t accepted = kPart;
    // Polls for the upload's failure with small writes, for at most 300 turns of 10 ms, about 3
    // seconds. The write that reports the failure is not added: if the third one fails, accepted
    // is kPart + 14.
    for (int i = 0; i < 300 && handle->isOk(); ++i) {
        usleep(10000);
        w->write(handle, data.data(), 7);
        if (handle->isOk()) accepted += 7;
    }
    ASSERT_FALSE(handle->isOk());
    EXPECT_EQ(record->getNumBytes(), accepted);
    // The writer's own total and the shared record must agree, since the record is what describes
    // the block's length to the stream.
    EXPECT_EQ(w->getTotal(), accepted);
}

// --- the delta file output stream ---------------------------------------------------------

TEST_F(WfsDeltaFileOutputStreamTest, AFileWrittenAtRandomOffsetsReadsBackByteForByte) {
    start();
    seedFile("/random");
    Ctx c;
    auto stream = openStream(c, "/random", 4096);
    ASSERT_TRUE(c->isOk()) << describe(c);
    std::string expected;
    // Repeats each write on an in-memory copy of the file. A write past the end fills the gap with
    // zeros: with 10 bytes present, 3 bytes at 20 give a size of 23 and zeros at 10 to 19. The
    // file must read back the same way.
    auto apply = [&](int64_t at, const std::string& bytes) {
        if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), '\0');
        expected.replace(static_cast<size_t>(at), bytes.size(), bytes);
    };
    // A fixed seed repeats the same steps on each run with the same standard library, so a failure
    // can be reproduced.
    std::mt19937 random(20261218);
    // A block past one upload part before the first flush, then writes anywhere, some
    // continuing at the position, some seeking back over earlier data, some past the end.
    const std::string big = bytesOf(kPart + 5000, 1);
    stream->append(c, big.data(), static_cast<int64_t>(big.size()));
    apply(0, big);
    for (int step = 0; step < 40 && c->isOk(); ++step) {
        const int64_t length = std::uniform_int_distribution<int64_t>(1, 9000)(random);
        const std::string bytes = bytesOf(static_cast<size_t>(length), 10 + step);
        int64_t at = 0;
        // The position before the write is where cases 0 and 3 put their bytes. Cases 1 and 2
        // replace it with an offset of their own.
        stream->tell(c, at);
        switch (step % 4) {
            case 0:  // continues where the last write ended
                stream->append(c, bytes.data(), length);
                break;
            // May start up to 20000 bytes behind the end, which leaves a hole that has to read as
            // zeros.
            case 1:
                at = std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(expected.size()) + 20000)(random);
                stream->write(c, at, bytes.data(), length);
                break;
            // The offset is at most the current size, so this overwrites old data or continues at
            // the end but does not leave a hole.
            case 2:
                at = std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(expected.size()))(random);
                stream->seek(c, at);
                stream->append(c, bytes.data(), length);
                break;
            // A write at exactly the current position. Of the ten steps that come here, five flush
            // (3, 11, 19, 27, 35) and five sync (7, 15, 23, 31, 39), so writing goes on after
            // registrations of both kinds.
            default:
                stream->write(c, at, bytes.data(), length);
                if (step % 8 == 3) stream->flush(c);
                if (step % 8 == 7) stream->sync(c);
                break;
        }
        // Runs after the switch because only then does at hold the offset really used. The loop
        // stops at the first failure, which the assertion behind it reports.
        apply(at, bytes);
    }
    ASSERT_TRUE(c->isOk()) << describe(c);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    // After close no multipart upload may be left open and no temp file left behind.
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());
    const std::string got = readBack("/random");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << firstDifference(got, expected);
}

TEST_F(WfsDeltaFileOutputStreamTest, BlocksAreCutAtTheBlockSizeOnlyAfterTheFirstRegistration) {
    start();
    seedFile("/cut");
    Ctx c;
    auto stream = openStream(c, "/cut", 1000);
    ASSERT_TRUE(c->isOk()) << describe(c);
    // Until the first registration the block size of 1000 does not apply, so the 2500 bytes
    // appended next stay in one block.
    EXPECT_EQ(stream->getDeltaBlockLimit(), WfsDeltaFileOutputStreamImpl::kFirstBlockLimit);
    const std::string data = bytesOf(5000, 6);
    stream->append(c, data.data(), 2500);
    ASSERT_TRUE(c->isOk()) << describe(c);
    ASSERT_EQ(stream->pendingBlocks().size(), 1u);
    EXPECT_EQ(stream->pendingBlocks()[0]->getNumBytes(), 2500);
    stream->flush(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("deltaAddBlock"), 1);
    // Registered blocks leave the pending list, so close does not send them again.
    EXPECT_TRUE(stream->pendingBlocks().empty());
    // The first flush is what switches the limit from the initial one to the block size given at
    // open.
    EXPECT_EQ(stream->getDeltaBlockLimit(), 1000);
    EXPECT_NE(lastXml("deltaAddBlock").find("<numBytes>2500</numBytes><fileOffset>0</fileOffset>"), std::string::npos)
        << lastXml("deltaAddBlock");

    stream->append(c, data.data() + 2500, 2500);
    ASSERT_TRUE(c->isOk()) << describe(c);
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (const auto& b : stream->pendingBlocks()) blocks.emplace_back(b->getFileOffset(), b->getNumBytes());
    // 2500 bytes at a limit of 1000 make two full blocks and one of 500. The offsets go on from
    // 2500, where the first block ended, and the indexes go on from 1.
    EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{2500, 1000}, {3500, 1000}, {4500, 500}}));
    // Full blocks are uploaded at once; they are registered only with the file's completion.
    EXPECT_EQ(bytesAt(deltaKey(1)), data.substr(2500, 1000));
    EXPECT_EQ(bytesAt(deltaKey(2)), data.substr(3500, 1000));
    // The third block has only 500 of its 1000 bytes, so it is still open and has no object until
    // close finishes it.
    EXPECT_EQ(bytesAt(deltaKey(3)), "<no object>");
    EXPECT_EQ(rpcs("deltaAddBlock"), 1);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("deltaCompleteFile"), 1);
    EXPECT_EQ(bytesAt(deltaKey(3)), data.substr(4500, 500));
    EXPECT_EQ(readBack("/cut"), data);

    // A flush before any write registers an empty list and sets the cut all the same.
    seedFile("/early");
    // This file has the same id and generation as /cut, which does no harm here because it gets no
    // bytes and so writes no objects.
    auto early = openStream(c, "/early", 700);
    early->flush(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_NE(lastXml("deltaAddBlock").find("<deltaBlocks />"), std::string::npos) << lastXml("deltaAddBlock");
    EXPECT_EQ(early->getDeltaBlockLimit(), 700);
    early->close(c);
    EXPECT_TRUE(c->isOk()) << describe(c);
}

TEST_F(WfsDeltaFileOutputStreamTest, OnlyASeekThatMovesEndsTheOpenBlock) {
    start();
    seedFile("/seek");
    Ctx c;
    // The block size is far above what is written, so a block can end here only because of a seek.
    auto stream = openStream(c, "/seek", 1 << 20);
    ASSERT_TRUE(c->isOk()) << describe(c);
    const std::string data = bytesOf(300, 8);
    stream->append(c, data.data(), 10);
    stream->seek(c, 10);                         // where it is: the block goes on
    stream->write(c, 10, data.data() + 10, 10);  // at the position: the block goes on
    ASSERT_TRUE(c->isOk()) << describe(c);
    ASSERT_EQ(stream->pendingBlocks().size(), 1u);
    // No object yet, so the seek and the write at the current position have not finished block 0.
    EXPECT_EQ(bytesAt(deltaKey(0)), "<no object>");
    stream->seek(c, 100);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(bytesAt(deltaKey(0)), data.substr(0, 20));  // finished, not yet registered
    EXPECT_EQ(rpcs("deltaAddBlock"), 0);
    stream->append(c, data.data() + 100, 50);
    // The position is 150 here, so writing at 5 moves it just as a seek does and ends the second
    // block.
    stream->write(c, 5, data.data() + 5, 3);  // back over earlier bytes: a third block
    int64_t at = -1;
    stream->tell(c, at);
    EXPECT_EQ(at, 8);
    ASSERT_TRUE(c->isOk()) << describe(c);
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (const auto& b : stream->pendingBlocks()) blocks.emplace_back(b->getFileOffset(), b->getNumBytes());
    // The list keeps the order of writing, not of offsets. That order matters because blocks may
    // overlap: {5, 3} lies inside {0, 20} and was written later.
    EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{0, 20}, {100, 50}, {5, 3}}));

    // A negative offset is refused and leaves the stream usable.
    auto bad = ctx();
    stream->seek(bad, -1);
    EXPECT_EQ(bad->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    // The handle is replaced inside the call; with the old one the InvalidArgument from the seek
    // could pass for the result of this write.
    stream->write(bad = ctx(), -5, data.data(), 1);
    EXPECT_EQ(bad->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    // 20 bytes of data, a hole of 80 zeros and 50 more bytes of data: 150 in all, the end of the
    // block written at 100.
    std::string expected = data.substr(0, 20) + std::string(80, '\0') + data.substr(100, 50);
    expected.replace(5, 3, data.substr(5, 3));
    EXPECT_EQ(readBack("/seek"), expected);
}

TEST_F(WfsDeltaFileOutputStreamTest, BadArgumentsAndStreamsNotOpen) {
    start();
    seedFile("/args");
    // A stream that was not opened has no store and no path, so its calls have to answer with a
    // message of their own.
    auto unopened = std::make_shared<WfsDeltaFileOutputStreamImpl>();
    EXPECT_EQ(unopened->toString(), "WfsOutputStream (not opened)");
    auto c = ctx();
    unopened->close(c);  // nothing to close: nothing reported
    EXPECT_TRUE(c->isOk());
    unopened->append(c, "x", 1);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), WfsDeltaFileOutputStreamImpl::kNotOpened);
    unopened->initAppend(c = ctx(), text("/args"), fileStatus(), nullptr);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), WfsDeltaFileOutputStreamImpl::kNotOpened);

    auto stream = openStream(c, "/args", 1024);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(stream->toString(), "WfsOutputStream for path /args");
    struct Case {
        const char* data;
        int64_t length;
    };
    // One case has no data for a positive length, the other a negative length with valid data.
    // Both are tried through append and through write.
    for (const Case& k : {Case{nullptr, 1}, Case{"x", -1}}) {
        auto h = ctx();
        stream->append(h, k.data, k.length);
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(h->getWfsStatus()->getMessage(), "Invalid parameter.");
        stream->write(h = ctx(), 0, k.data, k.length);
        EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    }
    stream->append(c, "x", 0);              // nothing: no block
    EXPECT_TRUE(c->isOk()) << describe(c);  // the refusals were not sticky
    EXPECT_TRUE(stream->pendingBlocks().empty());
    // A write that would pass the largest offset is refused, not wrapped.
    stream->seek(c, INT64_MAX - 1);
    auto h = ctx();
    stream->append(h, "xyz", 3);
    EXPECT_EQ(h->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
    stream->seek(c, 0);
    stream->close(c);
    EXPECT_TRUE(c->isOk()) << describe(c);
    stream->close(c);  // twice: nothing
    EXPECT_TRUE(c->isOk()) << describe(c);
    // After close the stream describes itself like one that was not opened, its path gone.
    EXPECT_EQ(stream->toString(), "WfsOutputStream (not opened)");
}

TEST_F(WfsDeltaFileOutputStreamTest, OpenRefusesAFileItCannotWriteAndTakesNoLeaseForIt) {
    start();
    struct Case {
        std::shared_ptr<WfsFileStatus> status;
        int64_t blockSize;
        const char* what;
    };
    const int before = openStreams();
    // Each case has one thing wrong and the rest valid, so the refusal can be traced to it. The
    // path is not seeded, as open must refuse before it needs the file.
    for (const Case& k : {Case{nullptr, 1024, "no status"}, Case{fileStatus(text(".tqrdata"), 0), 1024, "generation 0"},
                          Case{fileStatus(text(".tqrdata"), -4), 1024, "negative generation"},
                          Case{fileStatus(), 0, "block size 0"}, Case{fileStatus(), -1, "negative block size"}}) {
        SCOPED_TRACE(k.what);
        Ctx c;
        auto stream = openStream(c, "/refused", k.blockSize, k.status);
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(openStreams(), before);
        // A refused open leaves the stream unopened, so a later append reports that and not the
        // reason for the refusal.
        auto h = ctx();
        stream->append(h, "x", 1);
        EXPECT_EQ(h->getWfsStatus()->getMessage(), WfsDeltaFileOutputStreamImpl::kNotOpened);
    }
    // Open registers the store with the lease renewer once; close ends it; open twice is refused.
    seedFile("/leased");
    Ctx c;
    auto stream = openStream(c, "/leased", 1024);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(openStreams(), before + 1);
    auto again = ctx();
    // The second open must not count the stream twice or disturb the first: the count stays at one
    // more than before, and the close below still succeeds.
    stream->open(again, store_, text("/leased"), fileStatus(), 1, 0644, false, 1, 1024, nullptr);
    EXPECT_FALSE(again->isOk());
    EXPECT_EQ(openStreams(), before + 1);
    stream->close(c);
    EXPECT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(openStreams(), before);
}

TEST_F(WfsDeltaFileOutputStreamTest, FailuresAreReportedNeverOkAndStaySticky) {
    start();
    seedFile("/sticky");
    // The namespace knows the file under another id: deltaAddBlock fails.
    Ctx c;
    auto wrongId = fileStatus();
    // Open and append do not notice the wrong id. It comes out in the first registration, at
    // flush.
    wrongId->setFileId(kFileId + 1);
    const int before = openStreams();
    auto stream = openStream(c, "/sticky", 1024, wrongId);
    ASSERT_TRUE(c->isOk()) << describe(c);
    stream->append(c, "abc", 3);
    stream->flush(c);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::FileNotFound);
    // With a new handle, the FileNotFound below can only come from the failure the stream
    // remembers.
    auto later = ctx();
    stream->append(later, "d", 1);
    EXPECT_EQ(later->getWfsStatus()->getCode(), WfsCode::FileNotFound);
    stream->close(later = ctx());
    EXPECT_EQ(later->getWfsStatus()->getCode(), WfsCode::FileNotFound);
    // Still one call after the close: a failed stream does not try its registration again, and it
    // does not complete the file either. The lease is given back all the same.
    EXPECT_EQ(rpcs("deltaAddBlock"), 1);
    EXPECT_EQ(rpcs("deltaCompleteFile"), 0);
    EXPECT_EQ(openStreams(), before);

    // deltaCompleteFile answering false is a failure that names the file, never "OK".
    seedFile("/unfinished");
    auto other = openStream(c, "/unfinished", 1024);
    ASSERT_TRUE(c->isOk()) << describe(c);
    other->append(c, "abc", 3);
    // The answer is a successful HTTP response whose result is false, so the stream has no error
    // status to pass on and has to make one itself.
    ASSERT_TRUE(emulator().addFault(
        wirax::testing::ControlBody()
            .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field",
                                                              WfsConstant::REQUEST_TYPE_COMPLETE_DELTA_FILE))
            .set("status", 200)
            .set("body", "<response><result>false</result></response>")));
    other->close(c);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::IOError);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "Failed to complete file /unfinished");
    EXPECT_EQ(openStreams(), before);

    // setError from elsewhere stops the stream too.
    seedFile("/stopped");
    auto stopped = openStream(c, "/stopped", 1024);
    ASSERT_TRUE(c->isOk()) << describe(c);
    stopped->setError(WfsStatus::IOError("stopped elsewhere"));
    stopped->append(later = ctx(), "x", 1);
    EXPECT_EQ(later->getWfsStatus()->getMessage(), "stopped elsewhere");
    stopped->close(later = ctx());
    EXPECT_EQ(later->getWfsStatus()->getMessage(), "stopped elsewhere");
    EXPECT_EQ(openStreams(), before);
}

TEST_F(WfsDeltaFileOutputStreamTest, ADroppedOrFailedStreamLeavesNoUploadNoPartFileAndNoLease) {
    start();
    const int before = openStreams();
    // Just over one part: after the append an upload is pending and a temp file exists, so there
    // is something of each kind to clean up.
    const std::string data = bytesOf(kPart + 100, 2);
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed, then closed" : "dropped without close");
        seedFile("/dropped");
        Ctx c;
        auto stream = openStream(c, "/dropped", 1 << 30);
        ASSERT_TRUE(c->isOk()) << describe(c);
        stream->append(c, data.data(), static_cast<int64_t>(data.size()));
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_EQ(pendingUploads(), 1u);
        EXPECT_FALSE(tempFiles().empty());
        EXPECT_EQ(openStreams(), before + 1);
        if (fail) {
            stream->setError(WfsStatus::IOError("failed"));
            stream->close(c);
            EXPECT_FALSE(c->isOk());
        } else {
            // Drops the last reference, so the destructor has to do the cleanup. The checks below
            // follow at once, which works only if nothing else keeps the stream alive.
            stream.reset();
        }
        // Both ways out must end in the same state: no pending upload, no temp file and the lease
        // given back.
        EXPECT_EQ(pendingUploads(), 0u);
        EXPECT_TRUE(tempFiles().empty());
        EXPECT_EQ(openStreams(), before);
    }
    EXPECT_EQ(rpcs("deltaCompleteFile"), 0);
}

// A stream that fails removes the block objects it wrote and never registered, whichever
// step failed; the blocks registered before stay, and so do blocks whose registration call
// failed without saying whether the service took them. Every close after the failure
// reports it again.
TEST_F(WfsDeltaFileOutputStreamTest, AFailedStreamLeavesOnlyTheBlocksItMayHaveRegistered) {
    start({{"retry.count", "0"}});
    // The point at which the stream fails. kStopped and kDropped involve no failing request; they
    // end the stream through setError and through its destructor.
    enum class Step { kBlockPut, kAddBlockRefused, kAddBlockAnswered500, kCompleteRefused, kStopped, kDropped };
    struct Case {
        const char* name;
        Step step;
        // The block indexes that must still be in the object store after the failure.
        std::set<int> left;
    };
    const std::vector<Case> cases = {
        {"the last block's put fails at flush", Step::kBlockPut, {0}},
        {"deltaAddBlock refused", Step::kAddBlockRefused, {0}},
        {"deltaAddBlock answered 500: unknown whether it took them", Step::kAddBlockAnswered500, {0, 1, 2}},
        {"deltaCompleteFile refused", Step::kCompleteRefused, {0}},
        {"stopped from elsewhere, then closed", Step::kStopped, {0}},
        {"dropped without close", Step::kDropped, {0}},
    };
    // A refusal that comes as HTTP 200 with an error code in the body. It is a definite answer,
    // which the checks below expect as LeaseExpired, so the stream knows that its blocks were not
    // taken.
    const auto refusal = [](const char* type) {
        return wirax::testing::ControlBody()
            .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field", type))
            .set("status", 200)
            .set("body", "<response><errCode>30013</errCode></response>");
    };
    const std::string data = bytesOf(300, 8);
    // The cases run under generations 21 to 26. All the files share one id, so the generation
    // alone separates their objects, and storedBlocks sees those of one case only.
    int64_t generation = 20;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ++generation;
        const std::string path = "/leftover" + std::to_string(generation);
        seedFile(path);
        Ctx c;
        auto stream = openStream(c, path, 1 << 20, fileStatus(text(".tqrdata"), generation));
        // Block 0 is registered; block 1 is stored but not registered; block 2 is open.
        stream->append(c, data.data(), 100);
        stream->flush(c);
        // Block 1 starts at 100. The seek to 500 ends and stores it, and the last append opens
        // block 2, which stays below one part and therefore has no object yet.
        stream->append(c, data.data() + 100, 100);
        stream->seek(c, 500);
        stream->append(c, data.data() + 200, 100);
        ASSERT_TRUE(c->isOk()) << describe(c);
        ASSERT_EQ(storedBlocks(generation), (std::set<int>{0, 1}));

        switch (k.step) {
            case Step::kBlockPut:
                // Only the PUT of block 2 fails. The pattern accepts the slash plain or
                // percent-encoded, and it names the generation, so the fault cannot reach the
                // other cases.
                ASSERT_TRUE(
                    objects().addFault(wirax::testing::ControlBody()
                                           .set("method", "PUT")
                                           .set("path_regex", "delta(/|%2F)" + std::to_string(generation) + "(/|%2F)2$")
                                           .set("status", 500)
                                           .set("count", -1)));
                stream->flush(c);
                break;
            case Step::kAddBlockRefused:
                ASSERT_TRUE(emulator().addFault(refusal(WfsConstant::REQUEST_TYPE_ADD_DELTA_BLOCK)));
                // Flush stores block 2 before it asks for the registration. On the refusal both
                // blocks 1 and 2 have to be deleted, and block 0 stays.
                stream->flush(c);
                EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::LeaseExpired) << describe(c);
                break;
            case Step::kAddBlockAnswered500:
                // A bare 500 does not say whether the blocks were registered. Deleting them could
                // take data away from a file that already refers to them, so all three have to
                // stay.
                ASSERT_TRUE(emulator().addFault(
                    wirax::testing::ControlBody()
                        .set("headers", wirax::testing::ControlBody().set("x-kvy-hdfs-extend-field",
                                                                          WfsConstant::REQUEST_TYPE_ADD_DELTA_BLOCK))
                        .set("status", 500)));
                stream->flush(c);
                break;
            case Step::kCompleteRefused:
                ASSERT_TRUE(emulator().addFault(refusal(WfsConstant::REQUEST_TYPE_COMPLETE_DELTA_FILE)));
                // Here close is the first call to fail: it stores block 2, sends blocks 1 and 2
                // with the completion and has to remove both once that is refused.
                stream->close(c);
                EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::LeaseExpired) << describe(c);
                break;
            case Step::kStopped:
                stream->setError(WfsStatus::IOError("stopped elsewhere"));
                stream->close(c);
                break;
            case Step::kDropped:
                stream.reset();
                break;
        }
        // Checked before any further close, so where a flush failed, the cleanup has to be done by
        // that flush and not by a later close.
        EXPECT_EQ(storedBlocks(generation), k.left);
        // A dropped stream is gone and has no failure left to report; only the object checks apply
        // to it.
        if (stream) {
            ASSERT_FALSE(c->isOk());
            const std::string failure = describe(c);
            for (int closing = 0; closing < 2; ++closing) {
                auto again = ctx();
                stream->close(again);
                EXPECT_EQ(describe(again), failure) << "close " << closing;
            }
            auto later = ctx();
            stream->append(later, "x", 1);
            EXPECT_EQ(describe(later), failure);
        }
        // The repeated closes and the append must not have removed or added anything.
        EXPECT_EQ(storedBlocks(generation), k.left);
        EXPECT_EQ(pendingUploads(), 0u);
        EXPECT_TRUE(tempFiles().empty());
        // Zero in the kCompleteRefused case as well, so a call answered by an injected fault does
        // not appear in these counts.
        EXPECT_EQ(rpcs("deltaCompleteFile"), 0);
    }
}

TEST_F(WfsDeltaFileOutputStreamTest, AnAppendStartsAtTheFileLengthAndTakesTheStorageClass) {
    start();
    const std::string old = bytesOf(1500, 30);
    // Puts the old content in place as block 0 of generation 2, with the "data/" prefix because
    // this goes straight to the emulator and not through the client's service.
    ASSERT_EQ(objects()
                  .request("POST", "/__control/objects",
                           R"({"bucket": "deltaout", "objects": [{"key": "data/.tqrdata/)" + std::to_string(kFileId) +
                               R"(.delta/2/0", "body_b64": ")" + wfs_block_testing::base64(old) + R"("}]})")
                  .status,
              200);
    seedFile("/appended", 1500,
             R"(, "deltas": [{"generationStamp": 2, "blocks": [{"fileOffset": 0, "numBytes": 1500,
                 "backendType": 1}]}])");
    Ctx c;
    auto status = fileStatus(text(".tqrdata"), kGeneration, 1500);
    // The policy has to reach the upload of the block, where the last check finds it as the
    // object's storage class header.
    status->setStoragePolicy(66);
    auto stream = openStream(c, "/appended", 1024, status);
    // Open alone does not place the stream for an append; initAppend moves the position to the
    // file's length, which tell confirms as 1500.
    stream->initAppend(c, text("/appended"), status, nullptr);
    ASSERT_TRUE(c->isOk()) << describe(c);
    int64_t at = 0;
    stream->tell(c, at);
    EXPECT_EQ(at, 1500);
    const std::string more = bytesOf(700, 31);
    stream->append(c, more.data(), 700);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(readBack("/appended"), old + more);
    auto doc = objectState();
    // The new bytes are block 0 again, but of generation 3, so they do not replace the old object
    // in generation 2.
    const std::string key = "data/" + deltaKey(0);
    EXPECT_STREQ((*doc)["buckets"]["deltaout"][key.c_str()]["headers"]["x-kvy-storage-class"].GetString(), "IA");
}

TEST_F(WfsDeltaFileOutputStreamTest, TheFrontWritesADeltaFileAndAppendsToItUnderANewGeneration) {
    start();
    // Makes the namespace emulator create delta files, so that the front, which is not told which
    // writer to use, has a reason to choose the delta one.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"deltaFiles": true})").status, 200);
    // The client's kinds register the delta writer with the front; other suites replace it.
    WfsFileOutputStream::setDeltaImplFactory(&newWfsDeltaFileOutputStream);
    std::string expected;
    auto apply = [&](int64_t at, const std::string& bytes) {
        if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size(), '\0');
        expected.replace(static_cast<size_t>(at), bytes.size(), bytes);
    };
    const std::string a = bytesOf(6000, 40), b = bytesOf(3000, 41), d = bytesOf(2500, 42), e = bytesOf(900, 43);
    {
        WfsFileOutputStream out;
        auto c = ctx();
        out.open(c, store_, text("/front"), WfsFileOutputStream::kCreate | WfsFileOutputStream::kRandomWrite, 0644,
                 false, 1, 4096, std::make_shared<WdoOperationOptions>(), text("writer"));
        ASSERT_TRUE(c->isOk()) << describe(c);
        // The check that the front really picked the delta writer; without it the rest could pass
        // with another implementation.
        ASSERT_TRUE(std::dynamic_pointer_cast<WfsDeltaFileOutputStreamImpl>(out.getImplementation()));
        EXPECT_EQ(openStreams(), 1);
        // Leaves a hole from 0 on. The blocks of this stream are 6000 bytes at 10000, 3000 at
        // 16000 after the flush, and 2500 at 500. The first may exceed the block size of 4096
        // because nothing was registered before it.
        out.write(c, 10000, a.data(), 6000);
        apply(10000, a);
        out.flush(c);
        out.append(c, b.data(), 3000);
        apply(16000, b);
        out.write(c, 500, d.data(), 2500);
        apply(500, d);
        out.close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_EQ(openStreams(), 0);
    }
    EXPECT_TRUE(readBack("/front") == expected) << firstDifference(readBack("/front"), expected);
    {
        WfsFileOutputStream out;
        auto c = ctx();
        // Reopened for append, a delta file is written as delta blocks again.
        out.open(c, store_, text("/front"), WfsFileOutputStream::kAppend, 0644, false, 1, 4096,
                 std::make_shared<WdoOperationOptions>(), text("writer"));
        ASSERT_TRUE(c->isOk()) << describe(c);
        int64_t at = -1;
        out.tell(c, at);
        // The file ends at 16000 + 3000 = 19000; the later write at 500 did not change its length.
        EXPECT_EQ(at, static_cast<int64_t>(expected.size()));
        out.append(c, e.data(), 900);
        apply(at, e);
        // The flush ends the first block of 900 bytes, so the next append starts a second one at
        // 19900 and this generation gets two objects.
        out.flush(c);
        out.append(c, e.data(), 900);
        apply(at + 900, e);
        out.close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
    }
    EXPECT_TRUE(readBack("/front") == expected) << firstDifference(readBack("/front"), expected);
    // Each open wrote under a generation of its own, the indexes counting from 0 in each.
    int second = 0;
    auto doc = objectState();
    for (auto it = (*doc)["buckets"]["deltaout"].MemberBegin(); it != (*doc)["buckets"]["deltaout"].MemberEnd(); ++it) {
        const std::string key = it->name.GetString();
        second += key.find(".delta/2/") != std::string::npos;
        // Three objects from the first stream and two from the second are allowed, and no other
        // key may be in the bucket. The count below makes sure that both blocks of the second
        // generation are there.
        EXPECT_TRUE(key.ends_with(".delta/1/0") || key.ends_with(".delta/1/1") || key.ends_with(".delta/1/2") ||
                    key.ends_with(".delta/2/0") || key.ends_with(".delta/2/1"))
            << key;
    }
    EXPECT_EQ(second, 2);
}

}  // namespace wfs_delta_output_stream_test
