// Writing files through the output stream front against the namespace emulator and the
// object-store emulator: files written in one go, flushed on the way (composed blocks after
// the first flush) and appended to are read back byte for byte through the input stream with
// checksum verification; the front's argument checks; completion the service does not accept
// at once; streams that fail or are dropped leave no upload, part file or lease behind.
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"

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
#include <tuple>
#include <vector>

#include "testing/cpp/ControlBody.h"
#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/ccapi/io/WfsOpenCall.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/TqrLeaseRenewerImpl.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStreamImpl.h"
#include "wfs-client-nextarch/core/io/WfsOutputStreamInter.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wfs-common-nextarch/ccapi/WfsExtendedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsLocatedBlock.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockVerifyChecksum.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoIOOptionRecords.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoWriter.h"

namespace wfs_file_output_stream_test {

using wfs_block_testing::bytesOf;
using wirax::testing::text;
using Ctx = std::shared_ptr<WfsStoreHandleCtx>;

constexpr int64_t kMiB = 1048576;

// A delta-file implementation that only notes what the front asks of it.
class NotingOutputStream : public WfsOutputStreamInter {
public:
    static inline std::vector<std::string> calls;

    void open(Ctx, std::shared_ptr<WfsStoreSystem>, std::shared_ptr<std::string> path, std::shared_ptr<WfsFileStatus>,
              int32_t flag, int16_t, bool, int32_t, int64_t, std::shared_ptr<WdoOperationOptions>) override {
        calls.push_back("open " + *path + " " + std::to_string(flag));
    }
    void initAppend(Ctx, std::shared_ptr<std::string>, std::shared_ptr<WfsFileStatus>,
                    std::shared_ptr<WfsLocatedBlock>) override {
        calls.push_back("initAppend");
    }
    void append(Ctx ctx, const char* data, int64_t length) override {
        calls.push_back("append " + std::to_string(length));
        if (data == nullptr) ctx->setWfsStatus(WfsStatus::InvalidArgument("Invalid parameter."));
    }
    void write(Ctx, int64_t position, const char*, int64_t length) override {
        calls.push_back("write " + std::to_string(position) + " " + std::to_string(length));
    }
    // Answers OK whatever came before, as a flush that finds nothing to do does.
    void flush(Ctx ctx) override {
        calls.push_back("flush");
        ctx->clear();
    }
    void tell(Ctx, int64_t& position) override { position = 7; }
    void sync(Ctx) override { calls.push_back("sync"); }
    void seek(Ctx, int64_t position) override { calls.push_back("seek " + std::to_string(position)); }
    void close(Ctx) override { calls.push_back("close"); }
    std::string toString() override { return "noting"; }
    void setError(std::shared_ptr<WfsStatus>) override {}
    std::shared_ptr<WfsStoreSystem> getFs() override { return nullptr; }
    std::shared_ptr<std::string> getPath() override { return nullptr; }
    int16_t getPermission() override { return 0; }
    int32_t getFlag() override { return 0; }
    bool getCreateParent() override { return false; }
    int32_t getReplication() override { return 0; }
    int64_t getBlockSize() override { return 0; }

    static std::shared_ptr<WfsOutputStreamInter> make() { return std::make_shared<NotingOutputStream>(); }
};

class WfsFileOutputStreamTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsFileOutputStreamTest() : WfsDataSideSuite("writes") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        if (HasFatalFailure()) return;
        tmp_ = stagingDir("ostream-tmp-");
        start();
    }
    void TearDown() override {
        WfsFileOutputStream::setDeltaImplFactory(nullptr);
        WfsDataSideSuite::TearDown();
    }
    void start(std::map<std::string, std::string> keys = {}) {
        keys.emplace("tmp.data.dirs", tmp_);
        keys.emplace("tmp.data.cleaner.enable", "false");
        keys.emplace("retry.count", "0");
        store_ = startStore(dataStoreConfig(keys));
        ASSERT_TRUE(store_);
    }
    Ctx ctx() { return store_->createWfsStoreHandleCtx(nullptr); }
    static std::string describe(const Ctx& c) { return c->getWfsStatus()->toString(); }

    std::shared_ptr<WfsFileOutputStream> open(Ctx& c, const std::string& path, int32_t flag, int64_t blockSize = 0) {
        auto stream = std::make_shared<WfsFileOutputStream>();
        c = ctx();
        stream->open(c, store_, text(path), flag, 0644, true, 1, blockSize, std::make_shared<WdoOperationOptions>(),
                     text("u"));
        return stream;
    }
    // The file's bytes as the input stream reads them, every block checked against its
    // checksum file.
    std::string readBack(const std::string& path) {
        auto c = ctx();
        std::string got = readThrough(c, path, true);
        EXPECT_TRUE(c->isOk()) << describe(c);
        return got;
    }
    // The file's bytes as an input stream reads them until the end or its first failure,
    // which stays on c.
    std::string readThrough(Ctx& c, const std::string& path, bool verifyChecksum) {
        auto stream = std::make_shared<WfsFileInputStream>();
        stream->open(c, store_, text(path), verifyChecksum, std::make_shared<WdoOperationOptions>(), text("r"));
        EXPECT_TRUE(c->isOk()) << describe(c);
        std::string got;
        std::string chunk(3 * kMiB, '\0');
        for (int guard = 0; guard < 10000 && c->isOk(); ++guard) {
            int64_t n = 0;
            stream->read(c, chunk.data(), static_cast<int64_t>(chunk.size()), n);
            if (!c->isOk() || n < 0) break;
            got.append(chunk.data(), static_cast<size_t>(n));
        }
        auto closing = ctx();
        stream->close(closing);
        return got;
    }
    int rpcs(const char* type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        return doc["counts"].HasMember(type) ? doc["counts"][type].GetInt() : 0;
    }
    // Requests of a type the service received, answered or not (a fault's answer is not logged
    // as an RPC).
    int sent(const std::string& type) {
        int n = 0;
        for (const auto& entry : emulator().journal()) {
            auto it = entry.headers.find("x-kvy-hdfs-extend-field");
            n += it != entry.headers.end() && it->second == type;
        }
        return n;
    }
    // The params texts of every logged RPC of a type, in order.
    std::vector<std::map<std::string, std::string>> rpcParams(const std::string& type) {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/rpcs").body.c_str());
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& rpc : doc["rpcs"].GetArray()) {
            if (type != rpc["type"].GetString()) continue;
            std::map<std::string, std::string> params;
            for (const auto& m : rpc["params"].GetObject()) {
                if (m.value.IsString()) params[m.name.GetString()] = m.value.GetString();
            }
            out.push_back(params);
        }
        return out;
    }
    // The file's inode as the namespace service has it.
    const rapidjson::Value* inode(rapidjson::Document& doc, const std::string& path) {
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        for (const auto& node : doc["inodes"].GetArray()) {
            if (path == node["path"].GetString()) return &node;
        }
        return nullptr;
    }
    std::vector<int64_t> blockLengths(const std::string& path) {
        rapidjson::Document doc;
        std::vector<int64_t> out;
        if (auto node = inode(doc, path)) {
            for (const auto& b : (*node)["blocks"].GetArray()) out.push_back(b["numBytes"].GetInt64());
        }
        return out;
    }
    bool underConstruction(const std::string& path) {
        rapidjson::Document doc;
        auto node = inode(doc, path);
        return node && (*node)["underConstruction"].GetBool();
    }
    // The file's blocks as the namespace service records them, each read whole through the
    // checksum-verifying block reader (every chunk checked against the block's ".meta"
    // objects), one after the other.
    std::string verifiedBlocks(const std::string& path) {
        rapidjson::Document doc;
        std::string out;
        auto node = inode(doc, path);
        if (!node) return "<no file>";
        auto service = store_->getWfsStoreContext()->getBackendService();
        auto options = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
        for (const auto& b : (*node)["blocks"].GetArray()) {
            auto block = std::make_shared<WfsExtendedBlock>();
            block->setBlockId(b["blockId"].GetInt64());
            block->setGenerationStamp(b["generationStamp"].GetInt64());
            block->setNumBytes(b["numBytes"].GetInt64());
            block->setBackendLocation(text(".tqrdata"));
            WfsCloudBlockVerifyChecksum reader(service, block, options->getOperationOptions());
            auto status = reader.init();
            if (!status->ok()) return "<init failed: " + status->toString() + ">";
            std::string bytes(static_cast<size_t>(block->getNumBytes()), '\0');
            status = reader.pread(bytes.data(), 0, block->getNumBytes());
            if (!status->ok()) return "<read failed: " + status->toString() + ">";
            out += bytes;
        }
        return out;
    }
    std::vector<std::string> tempFiles() const { return privateTempFiles(tmp_); }
    static TqrLeaseRenewerImpl& renewer() {
        return *std::dynamic_pointer_cast<TqrLeaseRenewerImpl>(WfsLeaseRenewer::GetLeaseRenewerPtr());
    }
    void seedInode(const std::string& json) {
        ASSERT_EQ(emulator().request("POST", "/__control/inodes", json).status, 200);
    }

    std::string tmp_;
    std::shared_ptr<WfsStoreSystem> store_;
};

// Written without a flush, a file is one normal block however large, cut into multipart
// parts below; each append reaches the block as it comes.
TEST_F(WfsFileOutputStreamTest, AFileWrittenInOneGoIsOneBlockAndReadsBackExactly) {
    const std::string data = bytesOf(static_cast<size_t>(9 * kMiB + 123), 7);
    Ctx c;
    auto stream = open(c, "/d/one", WfsFileOutputStream::kCreate, kMiB);
    ASSERT_TRUE(c->isOk()) << describe(c);
    for (size_t at = 0; at < data.size(); at += 3 * kMiB + 1) {
        const auto n = std::min<size_t>(3 * kMiB + 1, data.size() - at);
        stream->append(c, data.data() + at, static_cast<int64_t>(n));
        ASSERT_TRUE(c->isOk()) << describe(c);
    }
    int64_t position = -1;
    stream->tell(c, position);
    EXPECT_EQ(position, static_cast<int64_t>(data.size()));
    EXPECT_TRUE(underConstruction("/d/one"));
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(blockLengths("/d/one"), std::vector<int64_t>{static_cast<int64_t>(data.size())});
    EXPECT_FALSE(underConstruction("/d/one"));
    EXPECT_EQ(rpcs("addBlock"), 1);
    EXPECT_EQ(rpcs("fsyncFile"), 0);
    EXPECT_EQ(rpcs("completeFile"), 1);
    EXPECT_TRUE(readBack("/d/one") == data);
    EXPECT_TRUE(verifiedBlocks("/d/one") == data);
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());

    // A second close does nothing; the other operations report the closed stream.
    c = ctx();
    stream->close(c);
    EXPECT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("completeFile"), 1);
    stream->append(c, "x", 1);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "WfsFileOutputStreamImpl: stream is not opened.");
}

// With array blocks every object of a file (block data in one put or in parts, composed
// slices, checksum files) is staged in pooled pages: files written in one go or across
// flushes read back exactly, every block matches its checksum file, and no staging file is
// made on the way.
TEST_F(WfsFileOutputStreamTest, ArrayBlockFilesReadBackExactlyWithoutStagingFiles) {
    start({{"array.block.enable", "true"}});
    struct Case {
        const char* path;
        size_t length;
        size_t piece;
        bool flushEach;
    };
    for (const Case& c :
         {Case{"/array/one", static_cast<size_t>(9 * kMiB + 123), static_cast<size_t>(3 * kMiB + 1), false},
          Case{"/array/flushed", static_cast<size_t>(2 * kMiB + 700), static_cast<size_t>(kMiB / 2 + 3), true}}) {
        SCOPED_TRACE(c.path);
        const std::string data = bytesOf(c.length, 17);
        Ctx w;
        auto stream = open(w, c.path, WfsFileOutputStream::kCreate, kMiB);
        ASSERT_TRUE(w->isOk()) << describe(w);
        bool sawFile = false;
        for (size_t at = 0; at < data.size(); at += c.piece) {
            stream->append(w, data.data() + at, static_cast<int64_t>(std::min(c.piece, data.size() - at)));
            ASSERT_TRUE(w->isOk()) << describe(w);
            if (c.flushEach) stream->flush(w);
            ASSERT_TRUE(w->isOk()) << describe(w);
            sawFile = sawFile || !tempFiles().empty();
        }
        stream->close(w);
        ASSERT_TRUE(w->isOk()) << describe(w);
        EXPECT_FALSE(sawFile) << "a part in memory has no file";
        EXPECT_TRUE(readBack(c.path) == data);
        EXPECT_TRUE(verifiedBlocks(c.path) == data);
        EXPECT_EQ(pendingUploads(), 0u);
        EXPECT_TRUE(tempFiles().empty());
    }
}

// A block object whose bytes changed after its checksum file was written: a positional or
// sequential read of a stream opened to verify checksums fails; one that does not verify
// hands the bytes on.
TEST_F(WfsFileOutputStreamTest, AStreamThatVerifiesChecksumsRefusesAChangedBlock) {
    const std::string data(4000, 'a');
    Ctx c;
    auto stream = open(c, "/verified", WfsFileOutputStream::kCreate);
    stream->append(c, data.data(), static_cast<int64_t>(data.size()));
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);

    rapidjson::Document doc;
    doc.Parse(objects().request("GET", "/__control/state").body.c_str());
    std::vector<std::string> blocks;
    for (const auto& object : doc["buckets"]["writes"].GetObject()) {
        const std::string key = object.name.GetString();
        if (key.find(".meta") == std::string::npos) blocks.push_back(key);
    }
    ASSERT_EQ(blocks.size(), 1u) << "one block object besides its checksum file";
    const std::string seed =
        R"({"bucket": "writes", "files": [{"key": ")" + blocks[0] + R"(", "body": "b", "repeat": 4000}]})";
    ASSERT_EQ(objects().request("POST", "/__control/files", seed).status, 200);

    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "verifying" : "not verifying");
        auto input = std::make_shared<WfsFileInputStream>();
        c = ctx();
        input->open(c, store_, text("/verified"), verify, std::make_shared<WdoOperationOptions>(), text("r"));
        ASSERT_TRUE(c->isOk()) << describe(c);
        std::string got(1000, '\0');
        int64_t n = -1;
        input->read(c, 1000, got.data(), static_cast<int64_t>(got.size()), n);
        if (verify) {
            EXPECT_FALSE(c->isOk()) << "a changed block read as good";
            EXPECT_EQ(got.find('b'), std::string::npos) << "changed bytes handed on";
        } else {
            EXPECT_TRUE(c->isOk()) << describe(c);
            EXPECT_EQ(n, 1000);
            EXPECT_EQ(got, std::string(1000, 'b'));
        }
        auto closing = ctx();
        input->close(closing);
        c = ctx();
        const std::string sequential = readThrough(c, "/verified", verify);
        if (verify) {
            EXPECT_FALSE(c->isOk()) << "a changed block read as good";
            EXPECT_EQ(sequential.find('b'), std::string::npos) << "changed bytes handed on";
        } else {
            EXPECT_TRUE(c->isOk()) << describe(c);
            EXPECT_EQ(sequential, std::string(4000, 'b'));
        }
    }
}

// What a flush or a sync made visible is read while the writer still holds the file open:
// the reader's length is the file's, not more, and every byte of it reads.
TEST_F(WfsFileOutputStreamTest, BytesAFlushMadeVisibleReadWhileTheFileIsOpen) {
    Ctx c;
    auto stream = open(c, "/open", WfsFileOutputStream::kCreate, kMiB);
    ASSERT_TRUE(c->isOk()) << describe(c);
    std::string data;
    for (const auto& [size, seed, sync] : {std::tuple{1000, 1u, false}, {3000, 2u, true}, {kMiB + 10, 3u, false}}) {
        SCOPED_TRACE(std::to_string(data.size() + size) + " bytes made visible");
        const auto piece = bytesOf(static_cast<size_t>(size), seed);
        stream->append(c, piece.data(), static_cast<int64_t>(piece.size()));
        sync ? stream->sync(c) : stream->flush(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        data += piece;
        auto reader = std::make_shared<WfsFileInputStream>();
        auto r = ctx();
        reader->open(r, store_, text("/open"), false, std::make_shared<WdoOperationOptions>(), text("r"));
        ASSERT_TRUE(r->isOk()) << describe(r);
        EXPECT_EQ(reader->getFileLength(r), static_cast<int64_t>(data.size()));
        auto closing = ctx();
        reader->close(closing);
        r = ctx();
        EXPECT_TRUE(readThrough(r, "/open", false) == data);
        EXPECT_TRUE(r->isOk()) << describe(r);
    }
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_TRUE(readBack("/open") == data);
}

// The first flush seals the block written so far at its length; from then on blocks are
// composed of slices, take at most the block size, and flushes extend the open one.
TEST_F(WfsFileOutputStreamTest, AfterTheFirstFlushBlocksAreComposedAndCappedAtTheBlockSize) {
    std::string data;
    Ctx c;
    auto stream = open(c, "/composed", WfsFileOutputStream::kCreate, kMiB);
    ASSERT_TRUE(c->isOk()) << describe(c);
    auto add = [&](size_t n, unsigned seed) {
        const auto piece = bytesOf(n, seed);
        stream->append(c, piece.data(), static_cast<int64_t>(n));
        ASSERT_TRUE(c->isOk()) << describe(c);
        data += piece;
    };
    add(10, 1);
    stream->flush(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    // Nothing new: nothing is sent.
    stream->flush(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("fsyncFile"), 1);
    EXPECT_EQ(blockLengths("/composed"), std::vector<int64_t>{10});
    add(static_cast<size_t>(2 * kMiB + 5000), 2);
    stream->sync(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("fsyncFile"), 2);
    add(700, 3);
    stream->flush(c);
    add(300, 4);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(blockLengths("/composed"), (std::vector<int64_t>{10, kMiB, kMiB, 6000}));
    EXPECT_EQ(rpcs("addBlock"), 4);
    const auto syncs = rpcParams("fsyncFile");
    ASSERT_EQ(syncs.size(), 3u);
    EXPECT_EQ(syncs[0].at("lastBlockLength"), "10");
    EXPECT_EQ(syncs[1].at("lastBlockLength"), "5000");
    EXPECT_EQ(syncs[2].at("lastBlockLength"), "5700");
    EXPECT_TRUE(readBack("/composed") == data);
    EXPECT_TRUE(verifiedBlocks("/composed") == data);
    EXPECT_EQ(pendingUploads(), 0u);
}

// Appending reopens the file: below "append.threshold.size" the last block is continued
// (written again with the new bytes, no new block), otherwise a new block follows it.
TEST_F(WfsFileOutputStreamTest, AppendsContinueTheLastBlockOrStartANewOne) {
    struct Case {
        const char* threshold;
        bool flushFirst;  // the first writer flushed, so its last block is composed
        int addBlocks;    // by the appending stream
        const char* appendFlag;
    } cases[] = {
        {"0", false, 1, "4"},
        {"1048576", false, 0, "16388"},
        {"1048576", true, 0, "16388"},
    };
    int n = 0;
    for (const auto& c0 : cases) {
        SCOPED_TRACE(std::string(c0.threshold) + (c0.flushFirst ? " composed" : " normal"));
        start({{"append.threshold.size", c0.threshold}});
        const std::string path = "/append" + std::to_string(++n);
        const std::string first = bytesOf(5000, 11);
        const std::string second = bytesOf(3000, 12);
        Ctx c;
        auto stream = open(c, path, WfsFileOutputStream::kCreate, kMiB);
        stream->append(c, first.data(), 2000);
        if (c0.flushFirst) stream->flush(c);
        stream->append(c, first.data() + 2000, 3000);
        stream->close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        const int before = rpcs("addBlock");

        auto appender = open(c, path, WfsFileOutputStream::kAppend);
        ASSERT_TRUE(c->isOk()) << describe(c);
        int64_t position = -1;
        appender->tell(c, position);
        EXPECT_EQ(position, 5000);
        appender->append(c, second.data(), 3000);
        appender->close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_EQ(rpcs("addBlock") - before, c0.addBlocks);
        EXPECT_EQ(rpcParams("appendFile").back()["flag"], c0.appendFlag);
        EXPECT_TRUE(readBack(path) == first + second);
        EXPECT_TRUE(verifiedBlocks(path) == first + second);
        EXPECT_EQ(pendingUploads(), 0u);
    }
}

// Flag 5 creates a missing file; flag 4 alone reports that it is missing.
TEST_F(WfsFileOutputStreamTest, AppendWithCreateMakesAMissingFileAppendAloneFails) {
    Ctx c;
    auto stream = open(c, "/missing", WfsFileOutputStream::kAppend);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::FileNotFound) << describe(c);
    EXPECT_EQ(rpcs("createFile"), 0);
    stream = open(c, "/missing", WfsFileOutputStream::kAppend | WfsFileOutputStream::kCreate);
    ASSERT_TRUE(c->isOk()) << describe(c);
    stream->append(c, "abc", 3);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcParams("createFile").at(0)["flag"], "5");
    EXPECT_EQ(readBack("/missing"), "abc");
}

TEST_F(WfsFileOutputStreamTest, TheFrontChecksItsArgumentsBeforeAnythingIsSent) {
    struct Case {
        const char* path;
        int32_t flag;
        int32_t replication;
        int64_t blockSize;
        bool deltaEnable;
        WfsCode code;
        const char* message;
    } cases[] = {
        {"", 1, 1, 0, false, WfsCode::InvalidArgument, "Invalid parameter."},
        {"/a", 1, -1, 0, false, WfsCode::InvalidArgument, "Invalid parameter."},
        {"/a", 1, 1, -1, false, WfsCode::InvalidArgument, "Invalid parameter."},
        {"/a", 6, 1, 0, false, WfsCode::InvalidArgument, "Invalid flag.6"},
        {"/a", 0, 1, 0, false, WfsCode::InvalidArgument, "Invalid flag.0"},
        {"/a", 0x4004, 1, 0, false, WfsCode::InvalidArgument, "Invalid flag.16388"},
        {"/a", 4, 1, 0, true, WfsCode::InvalidArgument, "Invalid flag.32772"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " flag " + std::to_string(k.flag));
        start({{"delta.enable", k.deltaEnable ? "true" : "false"}});
        auto stream = std::make_shared<WfsFileOutputStream>();
        auto c = ctx();
        stream->open(c, store_, text(k.path), k.flag, 0644, true, k.replication, k.blockSize,
                     std::make_shared<WdoOperationOptions>(), text("u"));
        EXPECT_EQ(c->getWfsStatus()->getCode(), k.code);
        EXPECT_EQ(c->getWfsStatus()->getMessage(), k.message);
        EXPECT_FALSE(stream->getImplementation());
    }
    EXPECT_EQ(rpcs("createFile") + rpcs("appendFile"), 0);

    // No store at all.
    auto stream = std::make_shared<WfsFileOutputStream>();
    auto c = ctx();
    stream->open(c, nullptr, text("/a"), 1, 0644, true, 1, 0, std::make_shared<WdoOperationOptions>(), text("u"));
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "TqrFileSystem: not connected.");

    // Before open: the length and position checks come first, then the missing stream.
    struct Call {
        const char* what;
        std::function<void(const Ctx&)> run;
        const char* message;
    } calls[] = {
        {"append -1", [&](const Ctx& x) { stream->append(x, "", -1); }, "Size is a negative value: -1"},
        {"append 0", [&](const Ctx& x) { stream->append(x, "", 0); }, "WfsFileOutputStream: not opened."},
        {"write -3 -1", [&](const Ctx& x) { stream->write(x, -3, "", -1); }, "Position is a negative value: -3"},
        {"write 0 -1", [&](const Ctx& x) { stream->write(x, 0, "", -1); }, "Size is a negative value: -1"},
        {"seek -2", [&](const Ctx& x) { stream->seek(x, -2); }, "Position is a negative value: -2"},
        {"flush", [&](const Ctx& x) { stream->flush(x); }, "WfsFileOutputStream: not opened."},
        {"close", [&](const Ctx& x) { stream->close(x); }, "WfsFileOutputStream: not opened."},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        auto x = ctx();
        call.run(x);
        EXPECT_EQ(x->getWfsStatus()->getMessage(), call.message);
    }
}

// Without RANDOM_WRITE the front refuses positional writes and seeks; with it the normal
// stream takes them only at its position (where a write is an append), and a refusal there
// does not fail the stream.
TEST_F(WfsFileOutputStreamTest, PositionalWritesAndSeeksOnAnOrdinaryFile) {
    Ctx c;
    auto plain = open(c, "/plain", WfsFileOutputStream::kCreate);
    ASSERT_TRUE(c->isOk()) << describe(c);
    plain->write(c, 0, "ab", 2);
    EXPECT_EQ(c->getWfsStatus()->getMessage(),
              "WfsFileOutputStream: random write not supported without RANDOM_WRITE flag.");
    c = ctx();
    plain->seek(c, 0);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::IOError);
    plain->close(ctx());

    auto random = open(c, "/random", WfsFileOutputStream::kRandomWrite | WfsFileOutputStream::kCreate);
    ASSERT_TRUE(c->isOk()) << describe(c);
    ASSERT_TRUE(std::dynamic_pointer_cast<WfsFileOutputStreamImpl>(random->getImplementation()));
    random->write(c, 0, "abc", 3);
    random->seek(c, 3);
    ASSERT_TRUE(c->isOk()) << describe(c);
    random->write(c, 1, "x", 1);
    EXPECT_EQ(c->getWfsStatus()->getMessage(),
              "position write is not supported due to the file being created not random write");
    c = ctx();
    random->seek(c, 0);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "seek is not supported due to the file being created not random write");
    c = ctx();
    random->write(c, 3, "de", 2);
    random->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(readBack("/random"), "abcde");
}

// The delta generation of the file picks the implementation: 0 the block writer, above 0
// the registered delta writer, below 0 nothing.
TEST_F(WfsFileOutputStreamTest, TheDeltaGenerationPicksTheImplementation) {
    seedInode(R"([{"path": "/delta", "length": 0, "deltaGeneration": 2},
                  {"path": "/broken", "length": 0, "deltaGeneration": -2}])");
    Ctx c;
    auto stream = open(c, "/broken", WfsFileOutputStream::kAppend);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "Invalid generation -2");
    EXPECT_FALSE(stream->getImplementation());

    WfsFileOutputStream::setDeltaImplFactory(nullptr);  // the client's kinds set one
    stream = open(c, "/delta", WfsFileOutputStream::kAppend);
    EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::NotImplemented) << describe(c);
    EXPECT_FALSE(stream->getImplementation());

    NotingOutputStream::calls.clear();
    WfsFileOutputStream::setDeltaImplFactory(&NotingOutputStream::make);
    stream = open(c, "/delta", WfsFileOutputStream::kAppend);
    ASSERT_TRUE(c->isOk()) << describe(c);
    ASSERT_TRUE(std::dynamic_pointer_cast<NotingOutputStream>(stream->getImplementation()));
    EXPECT_EQ(NotingOutputStream::calls, (std::vector<std::string>{"open /delta 4", "initAppend"}));
}

// With "flush.interval.millisecond" 0 every successful append is followed by a flush; a
// failed one is not, so its failure is what the caller sees.
TEST_F(WfsFileOutputStreamTest, ThePeriodicFlushFollowsOnlyASuccessfulAppend) {
    start({{"flush.interval.millisecond", "0"}});
    seedInode(R"([{"path": "/delta", "length": 0, "deltaGeneration": 1}])");
    WfsFileOutputStream::setDeltaImplFactory(&NotingOutputStream::make);
    NotingOutputStream::calls.clear();
    Ctx c;
    auto stream = open(c, "/delta", WfsFileOutputStream::kAppend);
    ASSERT_TRUE(c->isOk()) << describe(c);
    stream->append(c, "abc", 3);
    EXPECT_TRUE(c->isOk());
    c = ctx();
    stream->append(c, nullptr, 4);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "Invalid parameter.");
    EXPECT_EQ(NotingOutputStream::calls,
              (std::vector<std::string>{"open /delta 4", "initAppend", "append 3", "flush", "append 4"}));

    // On an ordinary file each append is made visible at once.
    stream = open(c, "/every", WfsFileOutputStream::kCreate);
    stream->append(c, "abc", 3);
    stream->append(c, "def", 3);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(rpcs("fsyncFile"), 2);
    EXPECT_EQ(readBack("/every"), "abcdef");
}

// completeFile answered false is sent again a bounded number of times; when the service
// never takes the file the close fails, and the lease registration ends all the same.
TEST_F(WfsFileOutputStreamTest, CompletionTheServiceDoesNotAcceptIsRetriedThenFails) {
    const std::string notYet = R"({"headers": {"x-kvy-hdfs-extend-field": "completeFile"}, "status": 200,
        "body": "<response><result>false</result></response>", "count": )";
    struct Case {
        int refusals;
        bool ok;
        int sent;
    } cases[] = {{2, true, 3}, {WfsFileOutputStreamImpl::kCompleteAttempts, false, 5}};
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.refusals);
        const std::string path = "/late" + std::to_string(++n);
        Ctx c;
        auto stream = open(c, path, WfsFileOutputStream::kCreate);
        stream->append(c, "abc", 3);
        ASSERT_TRUE(c->isOk()) << describe(c);
        const int before = sent("completeFile");
        ASSERT_TRUE(emulator().addFault(notYet + std::to_string(k.refusals) + "}"));
        stream->close(c);
        EXPECT_EQ(sent("completeFile") - before, k.sent);
        if (k.ok) {
            EXPECT_TRUE(c->isOk()) << describe(c);
        } else {
            EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::IOError);
            EXPECT_EQ(c->getWfsStatus()->getMessage(), "Failed to complete file");
        }
        EXPECT_EQ(renewer().registered(), 0u);
    }
}

// An appended file whose status gives no usable block size is refused at open, before any
// byte could be cut, and holds no lease registration.
TEST_F(WfsFileOutputStreamTest, AnAppendedFileWithoutAPositiveBlockSizeIsRefused) {
    for (const char* size : {"0", "-5"}) {
        SCOPED_TRACE(size);
        const std::string path = std::string("/nosize") + size;
        seedInode(R"([{"path": ")" + path + R"(", "length": 0, "blockSize": )" + size + "}]");
        Ctx c;
        auto stream = open(c, path, WfsFileOutputStream::kAppend);
        EXPECT_EQ(c->getWfsStatus()->getCode(), WfsCode::InvalidArgument);
        EXPECT_EQ(c->getWfsStatus()->getMessage(), "Invalid block size " + std::string(size) + " of file " + path);
        EXPECT_EQ(renewer().registered(), 0u);
        c = ctx();
        stream->append(c, "x", 1);
        EXPECT_FALSE(c->isOk());
    }
}

// A stream dropped in the middle of a block, or one whose upload failed, leaves no open
// multipart upload, no part file and no lease registration; the failed one reports its
// failure on close without completing the file.
TEST_F(WfsFileOutputStreamTest, AStreamKilledMidFileOrFailedLeavesNothingOpen) {
    const std::string data = bytesOf(static_cast<size_t>(9 * kMiB), 5);
    {
        Ctx c;
        auto stream = open(c, "/killed", WfsFileOutputStream::kCreate);
        stream->append(c, data.data(), static_cast<int64_t>(data.size()));
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_EQ(pendingUploads(), 1u);
        EXPECT_FALSE(tempFiles().empty());
        EXPECT_EQ(renewer().registered(), 1u);
    }
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(renewer().registered(), 0u);
    EXPECT_EQ(rpcs("completeFile"), 0);

    ASSERT_TRUE(objects().addFault(R"({"method": "PUT", "path_regex": "partNumber=", "status": 500, "count": -1})"));
    Ctx c;
    auto stream = open(c, "/failed", WfsFileOutputStream::kCreate);
    // The parts go out in the background: the failure shows at the latest on close.
    stream->append(c, data.data(), static_cast<int64_t>(data.size()));
    stream->append(c, data.data(), static_cast<int64_t>(data.size()));
    c = ctx();
    stream->close(c);
    EXPECT_FALSE(c->isOk());
    EXPECT_EQ(rpcs("completeFile"), 0);
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(renewer().registered(), 0u);
}

// A block put the store answered 200 with an error document stored nothing: with CRC-64
// checks off, so that no missing CRC gives it away, close fails all the same and the file
// stays uncompleted. Closing again, or any other call, reports that failure again.
TEST_F(WfsFileOutputStreamTest, APutAnsweredWithAnErrorDocumentFailsTheCloseAndEveryLaterOne) {
    start({{"checksum.crc64.enable", "false"}});
    const std::string errorDocument =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>InternalError</Code>"
        "<Message>We encountered an internal error. Please try again.</Message></Error>";
    struct Case {
        const char* name;
        const char* pathRegex;
    } cases[] = {
        {"the data object", "tqrdata(/|%2F)[0-9]+$"},
        {"the checksum file", "[.]meta$"},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = "/errdoc" + std::to_string(++n);
        Ctx c;
        auto stream = open(c, path, WfsFileOutputStream::kCreate);
        stream->append(c, "abc", 3);
        ASSERT_TRUE(c->isOk()) << describe(c);
        ASSERT_TRUE(objects().addFault(
            wirax::testing::ControlBody()
                .set("method", "PUT")
                .set("path_regex", k.pathRegex)
                .set("status", 200)
                .set("body", errorDocument)
                .set("reply_headers", wirax::testing::ControlBody().set("Content-Type", "application/xml"))));
        const int completed = rpcs("completeFile");
        stream->close(c);
        ASSERT_FALSE(c->isOk()) << "a put the store refused counted as stored";
        EXPECT_NE(describe(c).find("InternalError"), std::string::npos) << describe(c);
        EXPECT_EQ(rpcs("completeFile"), completed);
        EXPECT_TRUE(underConstruction(path));
        const std::string failure = describe(c);
        for (int closing = 0; closing < 2; ++closing) {
            auto again = ctx();
            stream->close(again);
            EXPECT_EQ(describe(again), failure) << "close " << closing;
        }
        auto later = ctx();
        int64_t position = -1;
        stream->tell(later, position);
        EXPECT_EQ(describe(later), failure);
        EXPECT_EQ(rpcs("completeFile"), completed);
        EXPECT_EQ(renewer().registered(), 0u);
    }
}

// A stream whose append, flush or sync failed stays failed: every later append, flush, sync
// and close reports that failure and sends nothing, so the file is never completed with the
// failed bytes missing. Each failure lasts through every attempt, at the default retry count
// and with one attempt, on every transport.
TEST_F(WfsFileOutputStreamTest, AStreamWhoseWriteFailedStaysFailed) {
    enum Step { kAppend, kFlush, kSync };
    struct Case {
        const char* name;
        bool onObjects;     // the fault is the object store's, else the namespace service's
        const char* fault;  // lasts until cleared
        bool appendFirst;   // "first|" is appended before the failing step
        Step failing;
    } cases[] = {
        {"the new block's addBlock", false, R"({"headers": {"x-kvy-hdfs-extend-field": "addBlock"}, "status": 500,
                                              "count": -1})",
         false, kAppend},
        {"the block's put at a flush", true, R"({"method": "PUT", "path_regex": "tqrdata(/|%2F)[0-9]+$",
                                               "status": 500, "count": -1})",
         true, kFlush},
        {"the fsync of a sync", false, R"({"headers": {"x-kvy-hdfs-extend-field": "fsyncFile"}, "status": 500,
                                         "count": -1})",
         true, kSync},
    };
    const auto run = [](const std::shared_ptr<WfsFileOutputStream>& stream, Step step, const Ctx& c) {
        switch (step) {
            case kAppend:
                stream->append(c, "third|", 6);
                break;
            case kFlush:
                stream->flush(c);
                break;
            case kSync:
                stream->sync(c);
                break;
        }
    };
    int n = 0;
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const char* retries : {"5", "1"}) {
            start({{"http.impl", transport}, {"retry.count", retries}, {"retry.interval.millisecond", "10"}});
            for (const auto& k : cases) {
                SCOPED_TRACE(std::string(k.name) + ", " + transport + ", retry count " + retries);
                const std::string path = "/stays-failed" + std::to_string(++n);
                Ctx c;
                auto stream = open(c, path, WfsFileOutputStream::kCreate);
                ASSERT_TRUE(c->isOk()) << describe(c);
                if (k.appendFirst) {
                    stream->append(c, "first|", 6);
                    ASSERT_TRUE(c->isOk()) << describe(c);
                }
                auto& side = k.onObjects ? objects() : emulator();
                ASSERT_TRUE(side.addFault(k.fault));
                run(stream, k.failing, c);
                ASSERT_EQ(side.request("DELETE", "/__control/fault").status, 200);
                ASSERT_FALSE(c->isOk()) << "the fault fails the step";
                const std::string failure = describe(c);
                // The lease renewer may speak to the service meanwhile: only the calls of the file's
                // data are counted there.
                const int written = sent("addBlock") + sent("fsyncFile") + sent("completeFile");
                const auto objectsMark = objects().journal().mark();
                for (Step later : {kAppend, kFlush, kSync}) {
                    auto again = ctx();
                    run(stream, later, again);
                    EXPECT_EQ(describe(again), failure) << "step " << later;
                }
                auto closed = ctx();
                stream->close(closed);
                EXPECT_EQ(describe(closed), failure);
                EXPECT_EQ(sent("addBlock") + sent("fsyncFile") + sent("completeFile"), written);
                EXPECT_EQ(objects().journal().after(objectsMark).size(), 0u)
                    << objects().journal().after(objectsMark).describe();
                EXPECT_TRUE(underConstruction(path));
                EXPECT_EQ(renewer().registered(), 0u);
                EXPECT_EQ(pendingUploads(), 0u);
                EXPECT_TRUE(tempFiles().empty());
            }
        }
    }
}

// A failure recorded from outside stops the stream: every data operation and close report
// that same failure, nothing is written and the file is not completed; clearing it lets the
// stream go on.
TEST_F(WfsFileOutputStreamTest, ARecordedFailureStopsTheStreamUntilCleared) {
    Ctx c;
    auto stream = open(c, "/stopped", WfsFileOutputStream::kCreate);
    ASSERT_TRUE(c->isOk()) << describe(c);
    auto impl = stream->getImplementation();
    EXPECT_EQ(impl->toString(), "WfsOutputStream for path /stopped");
    auto failure = WfsStatus::IOError("disk gone");
    impl->setError(failure);
    stream->append(c, "abc", 3);
    EXPECT_EQ(c->getWfsStatus()->toString(), failure->toString());
    c = ctx();
    stream->flush(c);
    EXPECT_EQ(c->getWfsStatus()->toString(), failure->toString());
    EXPECT_EQ(rpcs("addBlock") + rpcs("fsyncFile"), 0);
    impl->setError(WfsStatus::OK());
    c = ctx();
    stream->append(c, "abc", 3);
    ASSERT_TRUE(c->isOk()) << describe(c);
    impl->setError(failure);
    stream->close(c);
    EXPECT_EQ(c->getWfsStatus()->toString(), failure->toString());
    EXPECT_EQ(rpcs("completeFile"), 0);
    EXPECT_TRUE(underConstruction("/stopped"));
    EXPECT_EQ(renewer().registered(), 0u);
    EXPECT_EQ(pendingUploads(), 0u);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(impl->toString(), "WfsOutputStream (not opened)");
}

// Written, flushed, appended and closed at the highest verbosity: the log holds lengths and
// positions, never the bytes written nor a block's token.
TEST_F(WfsFileOutputStreamTest, NeitherTheBytesNorTheBlockTokenReachTheLog) {
    const std::string secret = "payload-that-must-stay-private";
    std::string logged;
    {
        LogCapture capture;
        VerbosityScope verbose(99);
        Ctx c;
        auto stream = open(c, "/quiet", WfsFileOutputStream::kCreate, kMiB);
        stream->append(c, secret.data(), static_cast<int64_t>(secret.size()));
        stream->flush(c);
        stream->append(c, secret.data(), static_cast<int64_t>(secret.size()));
        stream->close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        logged = capture.text();
    }
    EXPECT_NE(logged.find("/quiet"), std::string::npos);
    EXPECT_EQ(logged.find(secret), std::string::npos);
    int tokens = 0;
    for (const auto& entry : objects().journal()) {
        auto token = entry.headers.find(WfsConstant::BLOCK_TOKEN_HEADER);
        if (token == entry.headers.end()) continue;
        ++tokens;
        EXPECT_EQ(logged.find(token->second), std::string::npos) << entry.path;
    }
    EXPECT_GT(tokens, 0);
}

// Each block's token goes with that block's object requests only; the namespace calls of
// the stream never carry it.
TEST_F(WfsFileOutputStreamTest, TheBlockTokenTravelsOnlyWithTheBlocksOwnRequests) {
    Ctx c;
    auto stream = open(c, "/token", WfsFileOutputStream::kCreate, kMiB);
    stream->append(c, "abc", 3);
    stream->flush(c);
    stream->append(c, "def", 3);
    stream->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    int withToken = 0;
    for (const auto& entry : objects().journal()) {
        withToken += entry.method == "PUT" && entry.headers.contains(WfsConstant::BLOCK_TOKEN_HEADER);
    }
    EXPECT_GT(withToken, 0);
    for (const auto& entry : emulator().journal()) {
        EXPECT_FALSE(entry.headers.contains(WfsConstant::BLOCK_TOKEN_HEADER)) << entry.path;
    }
}

// The renewer keeps a store's leases while any of its streams is open and lets go when the
// last one closes.
TEST_F(WfsFileOutputStreamTest, LeasesRenewWhileStreamsAreOpenAndStopWithTheLast) {
    auto& leases = renewer();
    const auto interval = leases.getInterval();
    // A renewer thread left by an earlier case still waits out its long interval.
    leases.interruptAndJoin();
    leases.setInterval(50);
    Ctx c;
    auto first = open(c, "/lease1", WfsFileOutputStream::kCreate);
    auto second = open(c, "/lease2", WfsFileOutputStream::kCreate);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(leases.registered(), 1u);
    for (int i = 0; i < 100 && rpcs("renewLease") < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(rpcs("renewLease"), 2);
    first->close(c);
    EXPECT_EQ(leases.registered(), 1u);
    const int renewed = rpcs("renewLease");
    for (int i = 0; i < 100 && rpcs("renewLease") == renewed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(rpcs("renewLease"), renewed);
    second->close(c);
    ASSERT_TRUE(c->isOk()) << describe(c);
    EXPECT_EQ(leases.registered(), 0u);
    for (int i = 0; i < 100 && leases.isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(leases.isRunning());
    const int last = rpcs("renewLease");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rpcs("renewLease"), last);
    leases.interruptAndJoin();
    leases.setInterval(interval);
}

// The renewer's thread ends when the last stream closes, not a whole interval later; a
// stream opened after that starts a new one, also when registrations race. The interval is far longer than the bound
// below, so a thread that waits it out cannot pass however loaded the machine is.
TEST_F(WfsFileOutputStreamTest, TheRenewerThreadEndsWhenTheLastStreamCloses) {
    auto& leases = renewer();
    const auto interval = leases.getInterval();
    leases.interruptAndJoin();
    leases.setInterval(3600000);
    const auto endsWithin = [&](std::chrono::seconds bound) {
        const auto start = std::chrono::steady_clock::now();
        while (leases.isRunning() && std::chrono::steady_clock::now() - start < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !leases.isRunning();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Ctx c;
        auto first = open(c, "/ends" + std::to_string(round) + "a", WfsFileOutputStream::kCreate);
        auto second = open(c, "/ends" + std::to_string(round) + "b", WfsFileOutputStream::kCreate);
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_TRUE(leases.isRunning());
        first->close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        // One stream is still open: the thread stays.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(leases.isRunning());
        second->close(c);
        ASSERT_TRUE(c->isOk()) << describe(c);
        EXPECT_TRUE(endsWithin(std::chrono::seconds(60))) << "the thread waits out its interval";
    }
    // Registrations that come and go from several threads at once, while the thread starts
    // and ends again and again: none is lost, and the thread ends after the last one.
    auto options = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                WfsLeaseRenewer::GetLeaseRenewer()->StartRenew(store_, options);
                WfsLeaseRenewer::GetLeaseRenewer()->StopRenew(store_);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(leases.registered(), 0u);
    EXPECT_EQ(store_->getWfsStoreContext()->getOpenedOutputStream(), 0);
    EXPECT_TRUE(endsWithin(std::chrono::seconds(60)));
    EXPECT_EQ(rpcs("renewLease"), 0);
    leases.interruptAndJoin();
    leases.setInterval(interval);
}

// The store's open call serves real streams: a writer it opens writes the file through the
// output stream, and a reader it opens reads the same bytes back.
TEST_F(WfsFileOutputStreamTest, TheStoresOpenCallServesWritersAndReadersOverTheStreams) {
    auto openIo = [&](int32_t flags, std::shared_ptr<WdoStoreHandleCtx>& c) {
        auto options = std::make_shared<WdoOpenOptions>();
        options->path = text("/via/open");
        options->flags = flags;
        options->createParent = true;
        auto call = std::make_shared<WfsOpenCall>(options);
        c = store_->createStoreHandleCtx(nullptr);
        store_->perform(c, call);
        return std::dynamic_pointer_cast<WfsIOContext>(call->result);
    };
    const std::string data = bytesOf(100000, 9);
    std::shared_ptr<WdoStoreHandleCtx> c;
    auto io = openIo(WfsFileOutputStream::kCreate, c);
    ASSERT_TRUE(c->isOk());
    ASSERT_TRUE(io && io->writer);
    io->writer->write(c, data.data(), 60000);
    io->writer->write(c, 60000, data.data() + 60000, 1);
    EXPECT_EQ(c->getStatus()->code, 3005);  // positional writes need RANDOM_WRITE
    c->clear();
    io->writer->write(c, data.data() + 60000, 40000);
    EXPECT_EQ(io->writer->tell(c), 100000);
    io->writer->directUpload(c, data.data(), 1);
    EXPECT_EQ(c->getStatus()->code, 4001);
    c->clear();
    io->writer->close(c, false);
    ASSERT_TRUE(c->isOk());
    io->writer->close(c, true);
    EXPECT_TRUE(c->isOk());

    io = openIo(0x10000, c);
    ASSERT_TRUE(c->isOk());
    ASSERT_TRUE(io && io->reader);
    EXPECT_EQ(io->reader->getFileLength(c), 100000);
    std::string got(100000, '\0');
    io->reader->readFully(c, 100000, got.data());
    ASSERT_TRUE(c->isOk());
    EXPECT_TRUE(got == data);
    int64_t n = 0;
    io->reader->read(c, 10, got.data(), n);
    EXPECT_TRUE(c->isOk());
    EXPECT_EQ(n, -1);
    io->reader->close(c);
}

TEST(WfsFileOutputStreamImplTest, StateBeforeOpenAndTheStorageClassOfEachPolicy) {
    WfsFileOutputStreamImpl stream;
    EXPECT_EQ(stream.toString(), "WfsOutputStream (not opened)");
    auto c = std::make_shared<WfsStoreHandleCtx>();
    int64_t position = 99;
    stream.tell(c, position);
    EXPECT_EQ(position, 99);
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "WfsFileOutputStreamImpl: stream is not opened.");
    c = std::make_shared<WfsStoreHandleCtx>();
    stream.close(c);
    EXPECT_TRUE(c->isOk());
    // Open without a backend service: refused, nothing registered.
    stream.open(c, nullptr, text("/a"), nullptr, 1, 0644, false, 1, 1024, std::make_shared<WdoOperationOptions>());
    EXPECT_EQ(c->getWfsStatus()->getMessage(), "Failed to initialize cloud backend service");
    EXPECT_EQ(stream.getReplication(), 0);
    EXPECT_EQ(stream.getBlockSize(), 0);
    EXPECT_EQ(stream.getBlockCapacity(), 17179869184);
    EXPECT_FALSE(stream.isComposedMode());

    const std::map<int32_t, std::string> classes = {{65, ""},
                                                    {66, "IA"},
                                                    {67, "Archive"},
                                                    {80, "Archive"},
                                                    {68, "ColdArchive"},
                                                    {81, "ColdArchive"},
                                                    {69, "DeepColdArchive"},
                                                    {82, "DeepColdArchive"},
                                                    {70, ""},
                                                    {0, ""}};
    for (const auto& [policy, name] : classes) {
        EXPECT_EQ(*WfsFileOutputStreamImpl::getStorageClassFromPolicy(policy), name) << policy;
    }
}

}  // namespace wfs_file_output_stream_test
