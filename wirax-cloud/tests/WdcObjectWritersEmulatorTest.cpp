// The object writers (multipart, appendable, flushable, magic-commit), their part staging and
// part uploads, end to end against the object-store emulator in both dialects, through the
// object store's open call; what they write is read back through the object readers.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcMagicWriter.h"
#include "wirax-cloud/core/io/WdcObjectReaders.h"
#include "wirax-cloud/core/io/WdcObjectWriters.h"
#include "wirax-cloud/core/io/WdcPartStaging.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcUploadTaskGroup.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-cloud/core/object/call/WdcCompleteMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoGetFinalizeReplyResult.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"
#include "wirax-store/tests/StoreCoreScopes.h"

using wirax::testing::callStr;

namespace {

std::string writerBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t x = seed;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

std::string wrMessage(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    auto m = ctx->getErrMsg();
    return m ? *m : "";
}

// Every regular file below a directory, recursively.
std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(it->path().string());
    }
    return out;
}

constexpr int64_t kMiB = 1 << 20;

}  // namespace

// The staging file: new, private, exact.
TEST(WdcPartStagingTest, StagingFilesAreNewPrivateAndExact) {
    wirax::testing::ScratchDir dir("wdc-staging");
    const auto path = callStr(dir / "part-0");
    {
        WdcBlockletWriter writer;
        ASSERT_EQ(writer.open(path, 100), 0);
        struct stat st {};
        ASSERT_EQ(::lstat(path->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(writer.write("hello ", 6), 0);
        EXPECT_EQ(writer.write("world", 5), 0);
        EXPECT_EQ(writer.getLength(), 11);
        char back[11] = {};
        EXPECT_EQ(writer.read(back, 0, 11), 0);
        EXPECT_EQ(std::string(back, 11), "hello world");
        // Past the end: refused, never a short success.
        EXPECT_EQ(writer.read(back, 6, 6), -1);
        EXPECT_EQ(writer.read(back, -1, 2), -1);
        EXPECT_EQ(writer.close(), 0);
        EXPECT_EQ(writer.close(), 0);
        EXPECT_EQ(writer.write("x", 1), -1);
        // Opened once only.
        EXPECT_EQ(writer.open(callStr(dir / "other"), 1), -1);
    }
    // An existing file, a planted link and an in-memory block name are never opened.
    WdcBlockletWriter again;
    EXPECT_EQ(again.open(path, 1), -1);
    const std::string target = dir / "target";
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    WdcBlockletWriter linked;
    EXPECT_EQ(linked.open(callStr(dir / "link"), 1), -1);
    EXPECT_FALSE(std::filesystem::exists(target));
    // An in-memory block's name only says where its page may spill: nothing is created.
    WdcBlockletWriter array;
    EXPECT_EQ(array.open(callStr(dir / "part.dummyfile"), 1), 0);
    EXPECT_TRUE(array.isArrayBlock());
    EXPECT_FALSE(std::filesystem::exists(dir / "part.dummyfile"));
    WdcBlockletWriter nearly;
    EXPECT_EQ(nearly.open(callStr(dir / "part.dummy"), 1), 0);
    EXPECT_FALSE(nearly.isArrayBlock());
    EXPECT_TRUE(std::filesystem::exists(dir / "part.dummy"));

    WdcBlockletReader reader;
    ASSERT_EQ(reader.open(path), 0);
    char buffer[32] = {};
    EXPECT_EQ(reader.read(buffer, sizeof(buffer)), 11);
    EXPECT_EQ(reader.read(buffer, 6, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(reader.read(buffer, 20, 5), 0);
    reader.close();
    WdcBlockletReader missing;
    EXPECT_EQ(missing.open(callStr(dir / "none")), -1);
    EXPECT_EQ(missing.open(nullptr), -1);

    WdcBlockletWriter removed;
    ASSERT_EQ(removed.open(callStr(dir / "gone"), 1), 0);
    EXPECT_EQ(removed.closeDelete(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

// An array block: exactly its capacity, exact reads, no file, and its memory back in the
// pool once the last holder of its buffer lets go.
TEST(WdcPartStagingTest, ArrayBlocksHoldExactlyTheirCapacity) {
    IoPoolScope pool(1 << 20);
    wirax::testing::ScratchDir dir("wdc-array");
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    const int64_t before = service->getTotalConsumedBytes();
    const auto path = callStr(dir / "part-0.dummyfile");
    {
        WdcBlockletWriter writer;
        ASSERT_EQ(writer.open(path, 10), 0);
        EXPECT_EQ(service->getTotalConsumedBytes(), before + 10);
        EXPECT_EQ(writer.write("0123", 4), 0);
        EXPECT_EQ(writer.write("456789", 6), 0);
        // No room left: refused whole, nothing stored.
        EXPECT_EQ(writer.write("x", 1), -1);
        EXPECT_EQ(writer.getLength(), 10);
        char back[10] = {};
        EXPECT_EQ(writer.read(back, 0, 10), 0);
        EXPECT_EQ(std::string(back, 10), "0123456789");
        // Past what was written: refused, never a short success.
        EXPECT_EQ(writer.read(back, 6, 5), -1);
        EXPECT_EQ(writer.read(back, 11, 0), -1);
        EXPECT_EQ(writer.read(back, -1, 2), -1);
        EXPECT_EQ(writer.flush(), 0);
        auto held = writer.getIOBuffer();
        ASSERT_TRUE(held);
        EXPECT_EQ(writer.close(), 0);
        EXPECT_FALSE(writer.getIOBuffer());
        EXPECT_EQ(writer.write("x", 1), -1);
        EXPECT_EQ(writer.close(), 0);
        // The part's holder keeps the bytes after the close; the last holder frees them.
        std::shared_ptr<WdoIOBuffer> recovered;
        int32_t code = 0;
        std::string message;
        auto bytes = wdcstaging::arrayBlockBytes(held, 2, 8, recovered, code, message);
        ASSERT_TRUE(bytes) << message;
        EXPECT_EQ(bytes->view().substr(2, 8), "23456789");
        EXPECT_FALSE(wdcstaging::arrayBlockBytes(held, 3, 8, recovered, code, message)) << "past the written bytes";
        EXPECT_EQ(code, 4116);
        EXPECT_FALSE(wdcstaging::arrayBlockBytes(held, INT64_MAX, 8, recovered, code, message)) << "overflow";
        EXPECT_FALSE(wdcstaging::arrayBlockBytes(held, 0, -1, recovered, code, message));
        EXPECT_EQ(service->getTotalConsumedBytes(), before + 10);
    }
    EXPECT_EQ(service->getTotalConsumedBytes(), before);
    EXPECT_FALSE(std::filesystem::exists(*path));

    // Sizes are checked before anything is taken.
    for (int64_t size : {int64_t{0}, int64_t{-1}, int64_t{(1 << 20) + 1}, INT64_MAX}) {
        SCOPED_TRACE(size);
        WdcBlockletWriter refused;
        EXPECT_EQ(refused.open(callStr(dir / "big.dummyfile"), size), -1);
        EXPECT_FALSE(refused.getIOBuffer());
        EXPECT_EQ(service->getTotalConsumedBytes(), before);
        EXPECT_EQ(refused.write("x", 1), -1);
    }
    // A dropped writer gives its memory back.
    {
        WdcBlockletWriter dropped;
        ASSERT_EQ(dropped.open(callStr(dir / "dropped.dummyfile"), 100), 0);
        ASSERT_EQ(dropped.write("abc", 3), 0);
    }
    EXPECT_EQ(service->getTotalConsumedBytes(), before);
}

// The pool spills a written array block under pressure: a read takes the bytes from the
// spill file, a later write brings the page back first, and the part's holder recovers it
// too; every byte arrives in order and no spill file stays behind.
TEST(WdcPartStagingTest, SpilledArrayBlocksComeBackWhole) {
    IoPoolScope pool(100);
    wirax::testing::ScratchDir dir("wdc-spill");
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    const auto path = callStr(dir / "part-0.dummyfile");
    WdcBlockletWriter writer;
    ASSERT_EQ(writer.open(path, 60), 0);
    ASSERT_EQ(writer.write("first;", 6), 0);
    auto ctx = std::make_shared<WdoHandleCtx>();
    {
        // Room for this one only by evicting the written block, which spills it.
        auto other = service->acquire(ctx, 60, nullptr);
        ASSERT_TRUE(other);
        ASSERT_TRUE(std::filesystem::exists(*path)) << "the written page was spilled";
        char back[6] = {};
        EXPECT_EQ(writer.read(back, 0, 6), 0);
        EXPECT_EQ(std::string(back, 6), "first;");
        EXPECT_EQ(writer.read(back, 0, 7), -1);
    }
    ASSERT_EQ(writer.write("second;", 7), 0);
    EXPECT_FALSE(std::filesystem::exists(*path)) << "the recovered spill file is gone";
    char all[13] = {};
    ASSERT_EQ(writer.read(all, 0, 13), 0);
    EXPECT_EQ(std::string(all, 13), "first;second;");

    auto held = writer.getIOBuffer();
    ASSERT_EQ(writer.close(), 0);
    {
        auto other = service->acquire(ctx, 60, nullptr);
        ASSERT_TRUE(other);
        ASSERT_TRUE(std::filesystem::exists(*path));
    }
    std::shared_ptr<WdoIOBuffer> recovered;
    int32_t code = 0;
    std::string message;
    auto bytes = wdcstaging::arrayBlockBytes(held, 0, 13, recovered, code, message);
    ASSERT_TRUE(bytes) << message;
    EXPECT_TRUE(recovered);
    EXPECT_EQ(bytes->view().substr(0, 13), "first;second;");
    EXPECT_FALSE(std::filesystem::exists(*path));
}

TEST(WdcPartStagingTest, LabelsNeverLeaveTheDirectory) {
    struct Case {
        std::shared_ptr<std::string> label;
        std::string name;
    } cases[] = {
        {callStr("0f1e-AB"), "0f1e-AB"},
        {callStr("../../etc"), "______etc"},
        {callStr("a/b c"), "a_b_c"},
        {callStr(""), "none"},
        {nullptr, "none"},
        {callStr(".."), "__"},
    };
    for (const auto& c : cases) EXPECT_EQ(wdcstaging::safeFileLabel(c.label), c.name);
}

TEST(WdcPartStagingTest, PartSizeGrowsWithTheExpectedFileLength) {
    struct Case {
        int64_t hint;
        int64_t size;
    } cases[] = {
        {100000000000LL, 16 * kMiB},
        {8 * kMiB, 8 * kMiB},
        {19997, 8 * kMiB},
        {0, 8 * kMiB},
        {-1, 8 * kMiB},
        {INT64_MAX, 1LL << 50},
        {(1LL << 40) * 9999, 1LL << 40},
    };
    for (const auto& c : cases) EXPECT_EQ(WdcCommonWriter::getWdcBlockletSize(8 * kMiB, c.hint), c.size) << c.hint;
}

class WdcObjectWritersEmulatorTest : public wirax::testing::EmulatorSuite<wirax::testing::kObjectStoreEmulator> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        // Another suite may have left its own streams in the table: the real ones here.
        auto& factory = WdcIoStreamFactory::instance();
        factory = WdcIoStreamFactory{};
        wdcRegisterObjectReaders();
        wdcRegisterObjectWriters();
    }
    void TearDown() override { WdcIoStreamFactory::instance() = saved_; }

    std::shared_ptr<WdoStore> store(const std::string& scheme, std::map<std::string, std::string> settings = {}) {
        settings.insert({{"fs.wdo.blocklet.size.mb", "1"}, {"fs.wdo.tmp.data.dirs", tmp_.path()}});
        return wirax::testing::objectStore(scheme, emulator().endpoint(), std::move(settings));
    }
    struct Opened {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdcIOContext> io;
    };
    Opened open(const std::shared_ptr<WdoStore>& s, const std::string& path, int32_t flags,
                std::map<std::string, std::string> keys = {}) {
        auto io = s->getIOOperation();
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = io->openOptions(ctx);
        options->path = callStr(path);
        options->flags = flags;
        for (const auto& [k, v] : keys) options->setString(k, v);
        auto call = io->openCall(ctx, options);
        if (!call) return {ctx, nullptr};
        s->perform(ctx, call);
        return {ctx, std::dynamic_pointer_cast<WdcIOContext>(call->result)};
    }
    std::shared_ptr<WdcWriter> openWriter(const std::shared_ptr<WdoStore>& s, const std::string& path,
                                          std::map<std::string, std::string> keys = {}, int32_t flags = 0x2 | 0x1) {
        auto opened = open(s, path, flags, std::move(keys));
        EXPECT_TRUE(opened.ctx->isOk()) << wrMessage(opened.ctx);
        return opened.io ? std::dynamic_pointer_cast<WdcWriter>(opened.io->writer) : nullptr;
    }
    // The whole object read back through a read open, or "<unreadable>".
    std::string readBack(const std::shared_ptr<WdoStore>& s, const std::string& path) {
        auto opened = open(s, path, 0x10000);
        if (!opened.ctx->isOk() || !opened.io || !opened.io->reader) return "<unreadable>";
        auto reader = std::dynamic_pointer_cast<WdcReader>(opened.io->reader);
        auto c = ctx();
        const int64_t length = reader->getFileLength(c);
        std::string out(static_cast<size_t>(length), '\0');
        int64_t n = 0;
        if (length > 0) reader->pread(c, 0, length, out.data(), n);
        if (!c->isOk() || n != length) return "<unreadable>";
        return out;
    }
    std::shared_ptr<WdoStoreHandleCtx> ctx() { return std::make_shared<WdcStoreHandleCtx>(); }
    std::shared_ptr<rapidjson::Document> state() const {
        auto document = std::make_shared<rapidjson::Document>();
        document->Parse(emulator().request("GET", "/__control/state").body.c_str());
        return document;
    }
    int openUploads() const { return static_cast<int>((*state())["uploads"].MemberCount()); }
    bool stored(const std::string& key) const { return (*state())["buckets"]["test-bucket"].HasMember(key.c_str()); }
    std::string storedHeader(const std::string& key, const std::string& name) const {
        auto s = state();
        const auto& headers = (*s)["buckets"]["test-bucket"][key.c_str()]["headers"];
        return headers.HasMember(name.c_str()) ? headers[name.c_str()].GetString() : std::string("<none>");
    }
    size_t stagedFiles() const { return filesBelow(tmp_.path()).size(); }
    // Writes `body` in uneven pieces.
    void writeAll(const std::shared_ptr<WdcWriter>& w, const std::string& body) {
        size_t at = 0;
        for (size_t piece = 1; at < body.size(); piece = piece * 5 + 3) {
            const size_t n = std::min(piece, body.size() - at);
            auto c = ctx();
            w->write(c, body.data() + at, static_cast<int64_t>(n));
            ASSERT_TRUE(c->isOk()) << wrMessage(c);
            at += n;
        }
    }
    wirax::testing::RequestJournal journal() const { return emulator().journal(); }

    wirax::testing::ScratchDir tmp_{"wdc-writers"};
    WdcIoStreamFactory saved_ = WdcIoStreamFactory::instance();
};

// Objects of every size class come back byte for byte: empty and below one part by one
// PUT, whole and partial last parts by a multipart upload with the parts in order.
TEST_F(WdcObjectWritersEmulatorTest, MultipartWriterObjectsReadBackByteForByte) {
    struct Case {
        int64_t size;
        size_t puts;   // whole-object PUTs
        size_t parts;  // UploadPart requests
    } cases[] = {
        {0, 1, 0}, {1, 1, 0}, {kMiB - 1, 1, 0}, {kMiB, 0, 1}, {2 * kMiB, 0, 2}, {2 * kMiB + kMiB / 2, 0, 3},
    };
    for (const std::string scheme : {"kvy", "s3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(scheme + " " + std::to_string(c.size));
            auto s = store(scheme, {{"fs.wdo.checksum.crc64.enable", "true"}});
            const std::string key = "mp/" + std::to_string(c.size);
            const std::string body = writerBytes(static_cast<size_t>(c.size), static_cast<uint32_t>(c.size) + 1);
            const auto mark = journal().mark();
            auto w = openWriter(s, scheme + "://test-bucket/" + key);
            ASSERT_TRUE(w);
            writeAll(w, body);
            auto closed = ctx();
            w->close(closed, true);
            ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
            const auto sent = journal().after(mark);
            EXPECT_EQ(sent.where([](const auto& e) { return e.method == "PUT" && e.query().empty(); }).size(), c.puts);
            EXPECT_EQ(sent.where([](const auto& e) { return e.queryValue("partNumber").has_value(); }).size(), c.parts);
            if (c.parts > 0) {
                EXPECT_EQ(sent.withPathContaining("partNumber=" + std::to_string(c.parts)).size(), 1u);
            }
            std::shared_ptr<WdoGetFinalizeReplyResult> reply;
            w->getFinalizeReply(ctx(), reply);
            ASSERT_TRUE(reply);
            EXPECT_TRUE(reply->etag);
            EXPECT_EQ(readBack(s, scheme + "://test-bucket/" + key) == body, true);
            EXPECT_EQ(stagedFiles(), 0u);
            EXPECT_EQ(openUploads(), 0);
        }
    }
}

// A second close gives the first outcome and sends nothing: an empty PUT would replace the data.
TEST_F(WdcObjectWritersEmulatorTest, ASecondCloseSendsNothing) {
    auto s = store("kvy");
    for (int64_t size : {int64_t{10}, 2 * kMiB + 5}) {
        const std::string body = writerBytes(static_cast<size_t>(size), 3);
        auto w = openWriter(s, "kvy://test-bucket/twice/obj");
        ASSERT_TRUE(w);
        writeAll(w, body);
        auto first = ctx();
        w->close(first, true);
        ASSERT_TRUE(first->isOk()) << wrMessage(first);
        const auto mark = journal().mark();
        auto second = ctx();
        w->close(second, true);
        EXPECT_TRUE(second->isOk()) << wrMessage(second);
        EXPECT_EQ(journal().after(mark).size(), 0u);
        EXPECT_TRUE(readBack(s, "kvy://test-bucket/twice/obj") == body) << size;
    }
    // A failed first close is reported again, still without a request.
    auto failing = store("kvy", {{"fs.wdo.retry.count", "0"}});
    auto w = openWriter(failing, "kvy://test-bucket/twice/failed");
    ASSERT_TRUE(w);
    writeAll(w, "abc");
    ASSERT_TRUE(emulator().addFault(R"({"method": "PUT", "path_regex": "twice", "status": 500})"));
    auto first = ctx();
    w->close(first, true);
    EXPECT_FALSE(first->isOk());
    const auto mark = journal().mark();
    auto second = ctx();
    w->close(second, true);
    EXPECT_EQ(second->getStatus()->code, first->getStatus()->code);
    EXPECT_EQ(wrMessage(second), wrMessage(first));
    EXPECT_EQ(journal().after(mark).size(), 0u);
    EXPECT_FALSE(stored("twice/failed"));
    EXPECT_EQ(stagedFiles(), 0u);
}

// One object, one way in: a direct upload and writes do not mix.
TEST_F(WdcObjectWritersEmulatorTest, DirectUploadAndWritesDoNotMix) {
    auto s = store("kvy");
    auto direct = openWriter(s, "kvy://test-bucket/mix/direct");
    ASSERT_TRUE(direct);
    auto up = ctx();
    direct->directUpload(up, "direct bytes", 12);
    ASSERT_TRUE(up->isOk()) << wrMessage(up);
    auto refused = ctx();
    direct->write(refused, "more", 4);
    EXPECT_EQ(refused->getStatus()->code, 4001);
    auto closed = ctx();
    direct->close(closed, true);
    EXPECT_TRUE(closed->isOk()) << wrMessage(closed);
    EXPECT_EQ(readBack(s, "kvy://test-bucket/mix/direct"), "direct bytes");

    auto written = openWriter(s, "kvy://test-bucket/mix/written");
    ASSERT_TRUE(written);
    writeAll(written, "written bytes");
    auto late = ctx();
    written->directUpload(late, "direct", 6);
    EXPECT_EQ(late->getStatus()->code, 4001);
    auto done = ctx();
    written->close(done, true);
    EXPECT_TRUE(done->isOk()) << wrMessage(done);
    EXPECT_EQ(readBack(s, "kvy://test-bucket/mix/written"), "written bytes");
    EXPECT_EQ(stagedFiles(), 0u);
}

// A part size that is not positive, or larger than any store takes, is refused when the
// store starts, naming the key and its range: no writer opens and nothing is staged.
TEST_F(WdcObjectWritersEmulatorTest, BadPartSizesAreRefused) {
    for (const std::string mb : {"0", "-1", "5121", "9223372036854775807", "0x10"}) {
        SCOPED_TRACE(mb);
        auto config = std::make_shared<WdcStoreConfig>();
        config->storeUri = callStr("kvy://test-bucket/");
        for (const auto& [key, value] :
             std::map<std::string, std::string>{{"fs.wdo.endpoint", emulator().endpoint()},
                                                {"fs.wdo.second.level.domain.enable", "true"},
                                                {"fs.wdo.accessKeyId", "test-ak"},
                                                {"fs.wdo.accessKeySecret", "test-sk"},
                                                {"fs.wdo.tmp.data.cleaner.enable", "false"},
                                                {"fs.wdo.tmp.data.dirs", tmp_.path()},
                                                {"fs.wdo.blocklet.size.mb", mb}}) {
            config->setString(key, value);
        }
        auto ctx = std::make_shared<WdoHandleCtx>();
        EXPECT_FALSE(WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
        ASSERT_TRUE(ctx->getStatus()->message);
        EXPECT_EQ(*ctx->getStatus()->message, "Invalid configure item: \"fs.wdo.blocklet.size.mb\", value: " + mb +
                                                  ", expected a value from 1 to 5120.");
        EXPECT_EQ(stagedFiles(), 0u);
    }
}

// Staging files live in a private directory, named with a label that cannot leave it, and
// are gone once the object is written.
TEST_F(WdcObjectWritersEmulatorTest, StagingFilesArePrivateAndSafelyNamed) {
    auto s = store("kvy");
    auto w = openWriter(s, "kvy://test-bucket/stage/obj", {{"WDO_OPEN_OPTS_READ_WRITE_UUID", "../../escape"}});
    ASSERT_TRUE(w);
    writeAll(w, writerBytes(1000, 9));
    const auto files = filesBelow(tmp_.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string dir = tmp_.path() + "/wiraxfs-" + std::to_string(::geteuid());
    EXPECT_EQ(files[0].rfind(dir + "/object-tmp-______escape-", 0), 0u) << files[0];
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto closed = ctx();
    w->close(closed, true);
    ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
    EXPECT_EQ(stagedFiles(), 0u);
}

// With array blocks the parts live in pooled memory: objects of every size class come back
// byte for byte, no staging file is ever made, and every part's memory is back in the pool
// once the object is closed.
TEST_F(WdcObjectWritersEmulatorTest, ArrayBlockObjectsReadBackByteForByte) {
    IoPoolScope pool(64 * kMiB);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    const int64_t sizes[] = {0, 1, kMiB - 1, kMiB, 2 * kMiB + kMiB / 2};
    for (const std::string scheme : {"kvy", "s3"}) {
        for (const int64_t size : sizes) {
            SCOPED_TRACE(scheme + " " + std::to_string(size));
            const int64_t before = service->getTotalConsumedBytes();
            auto s = store(scheme, {{"fs.wdo.checksum.crc64.enable", "true"}, {"fs.wdo.array.block.enable", "true"}});
            const std::string key = "array/" + std::to_string(size);
            const std::string body = writerBytes(static_cast<size_t>(size), static_cast<uint32_t>(size) + 7);
            const auto mark = journal().mark();
            auto w = openWriter(s, scheme + "://test-bucket/" + key);
            ASSERT_TRUE(w);
            writeAll(w, body);
            EXPECT_EQ(stagedFiles(), 0u) << "a part in memory has no file";
            auto closed = ctx();
            w->close(closed, true);
            ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
            const auto sent = journal().after(mark);
            const size_t parts = size < kMiB ? 0 : static_cast<size_t>((size + kMiB - 1) / kMiB);
            EXPECT_EQ(sent.where([](const auto& e) { return e.queryValue("partNumber").has_value(); }).size(), parts);
            EXPECT_EQ(readBack(s, scheme + "://test-bucket/" + key) == body, true);
            EXPECT_EQ(stagedFiles(), 0u);
            EXPECT_EQ(openUploads(), 0);
            // Once the object is closed, not only when the writer goes away.
            EXPECT_EQ(service->getTotalConsumedBytes(), before) << "every part's memory is returned";
        }
    }
}

// A failing part, a failing completion or a dropped writer with array blocks: no upload stays
// open, nothing is stored, no file is left and the parts' memory goes back to the pool.
TEST_F(WdcObjectWritersEmulatorTest, ArrayBlockFailuresLeaveNoUploadAndReturnTheirMemory) {
    IoPoolScope pool(64 * kMiB);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    struct Case {
        const char* name;
        std::string rule;
        bool close;
    } cases[] = {
        {"part 2", R"({"method": "PUT", "path_regex": "partNumber=2", "status": 500, "count": -1})", true},
        {"dropped part", R"({"method": "PUT", "path_regex": "partNumber=1", "drop": true, "count": -1})", true},
        {"complete", R"({"method": "POST", "path_regex": "uploadId=", "status": 500, "count": -1})", true},
        {"dropped writer", "", false},
    };
    for (const std::string scheme : {"kvy", "s3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(scheme + " " + c.name);
            const int64_t before = service->getTotalConsumedBytes();
            auto s = store(scheme, {{"fs.wdo.retry.count", "0"}, {"fs.wdo.array.block.enable", "true"}});
            auto w = openWriter(s, scheme + "://test-bucket/afail/obj");
            ASSERT_TRUE(w);
            if (!c.rule.empty()) {
                ASSERT_TRUE(emulator().addFault(c.rule));
            }
            const std::string body = writerBytes(static_cast<size_t>(3 * kMiB + 7), 9);
            bool failed = false;
            for (size_t at = 0; at < body.size() && !failed; at += 256 * 1024) {
                auto wc = ctx();
                w->write(wc, body.data() + at, static_cast<int64_t>(std::min<size_t>(256 * 1024, body.size() - at)));
                failed = !wc->isOk();
            }
            if (c.close) {
                auto closed = ctx();
                w->close(closed, true);
                EXPECT_FALSE(closed->isOk());
            }
            w.reset();
            EXPECT_EQ(openUploads(), 0);
            EXPECT_FALSE(stored("afail/obj"));
            EXPECT_EQ(stagedFiles(), 0u);
            // Parts still on their way when the writer gave up let go as they end.
            for (int i = 0; i < 500 && service->getTotalConsumedBytes() != before; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(service->getTotalConsumedBytes(), before);
            emulator().reset();
        }
    }
}

// Parts in memory that upload slower than they are written: the writer holds at most its
// staging part plus the unfinished parts its bound allows, whether the parts run as
// coroutines or on the upload thread pool, and every page is back once the object is closed.
TEST_F(WdcObjectWritersEmulatorTest, ArrayBlockPagesHeldStayWithinThePartsInFlightBound) {
    IoPoolScope pool(64 * kMiB);
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    constexpr int64_t kInFlight = 2;
    for (const bool coroutines : {true, false}) {
        SCOPED_TRACE(coroutines ? "coroutines" : "thread pool");
        const int64_t before = service->getTotalConsumedBytes();
        auto s = store("s3", {{"fs.wdo.array.block.enable", "true"},
                              {"fs.wdo.upload.async.enable", coroutines ? "true" : "false"},
                              {"fs.wdo.upload.max.pending.tasks.per.stream", std::to_string(kInFlight)}});
        ASSERT_TRUE(
            emulator().addFault(R"({"method": "PUT", "path_regex": "partNumber=", "delay": 0.15, "count": -1})"));
        auto w = openWriter(s, "s3://test-bucket/bounded/obj");
        ASSERT_TRUE(w);
        const std::string body = writerBytes(static_cast<size_t>(8 * kMiB + 5), 21);
        int64_t mostHeld = 0;
        for (size_t at = 0; at < body.size(); at += 256 * 1024) {
            auto wc = ctx();
            w->write(wc, body.data() + at, static_cast<int64_t>(std::min<size_t>(256 * 1024, body.size() - at)));
            ASSERT_TRUE(wc->isOk()) << wrMessage(wc);
            mostHeld = std::max(mostHeld, service->getTotalConsumedBytes() - before);
        }
        EXPECT_LE(mostHeld, (1 + kInFlight) * kMiB) << "pages held: " << mostHeld / kMiB;
        auto closed = ctx();
        w->close(closed, true);
        ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
        EXPECT_EQ(readBack(s, "s3://test-bucket/bounded/obj") == body, true);
        EXPECT_EQ(service->getTotalConsumedBytes(), before) << "every part's memory is returned";
        emulator().reset();
    }
}

// Every failure aborts the open upload and leaves no staging file: a part, the completion,
// the start of the upload.
TEST_F(WdcObjectWritersEmulatorTest, FailuresLeaveNoUploadAndNoStagingFile) {
    struct Case {
        const char* name;
        std::string rule;
    } cases[] = {
        {"part 2", R"({"method": "PUT", "path_regex": "partNumber=2", "status": 500, "count": -1})"},
        {"complete", R"({"method": "POST", "path_regex": "fail.*uploadId=", "status": 500, "count": -1})"},
        {"initiate", R"({"method": "POST", "path_regex": "fail.*uploads", "status": 500, "count": -1})"},
        {"dropped part", R"({"method": "PUT", "path_regex": "partNumber=1", "drop": true, "count": -1})"},
    };
    for (const std::string scheme : {"kvy", "s3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(scheme + " " + c.name);
            auto s = store(scheme, {{"fs.wdo.retry.count", "0"}});
            auto w = openWriter(s, scheme + "://test-bucket/fail/obj");
            ASSERT_TRUE(w);
            ASSERT_TRUE(emulator().addFault(c.rule));
            const std::string body = writerBytes(static_cast<size_t>(3 * kMiB + 7), 5);
            bool failed = false;
            for (size_t at = 0; at < body.size() && !failed; at += 256 * 1024) {
                auto wc = ctx();
                w->write(wc, body.data() + at, static_cast<int64_t>(std::min<size_t>(256 * 1024, body.size() - at)));
                failed = !wc->isOk();
            }
            auto closed = ctx();
            w->close(closed, true);
            EXPECT_FALSE(closed->isOk());
            EXPECT_EQ(openUploads(), 0);
            EXPECT_FALSE(stored("fail/obj"));
            w.reset();
            EXPECT_EQ(stagedFiles(), 0u);
            emulator().reset();
        }
    }
}

// A writer dropped without a close leaves no upload open and no staging file.
TEST_F(WdcObjectWritersEmulatorTest, ADroppedWriterLeavesNothing) {
    auto s = store("kvy");
    auto w = openWriter(s, "kvy://test-bucket/drop/obj");
    ASSERT_TRUE(w);
    writeAll(w, writerBytes(static_cast<size_t>(2 * kMiB + 100), 4));
    EXPECT_EQ(openUploads(), 1);
    w.reset();
    EXPECT_EQ(openUploads(), 0);
    EXPECT_EQ(stagedFiles(), 0u);
}

// The store reports a CRC-64 other than the bytes written: the object is deleted and 1005
// reported, after one PUT and after a completed upload.
TEST_F(WdcObjectWritersEmulatorTest, ACrc64MismatchDeletesTheObject) {
    struct Case {
        int64_t size;
        std::string rule;
        const char* prefix;
    } cases[] = {
        {100,
         R"({"method": "PUT", "path_regex": "crc", "status": 200, "reply_headers": {"ETag": "\"e\"", )"
         R"("x-kvy-hash-crc64ecma": "12345"}})",
         "PutObject crc64 mismatch, [ClientChecksum]: "},
        {2 * kMiB + 1,
         R"({"method": "POST", "path_regex": "crc.*uploadId=", "status": 200, "reply_headers": )"
         R"({"x-kvy-hash-crc64ecma": "12345"}, "body": "<CompleteMultipartUploadResult><Bucket>test-bucket</Bucket>)"
         R"(<Key>crc/obj</Key><ETag>\"e-3\"</ETag></CompleteMultipartUploadResult>"})",
         "CompleteMultipartUpload crc64 mismatch, [ClientChecksum]: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto s = store("kvy", {{"fs.wdo.checksum.crc64.enable", "true"}, {"fs.wdo.retry.count", "0"}});
        auto w = openWriter(s, "kvy://test-bucket/crc/obj");
        ASSERT_TRUE(w);
        writeAll(w, writerBytes(static_cast<size_t>(c.size), 8));
        ASSERT_TRUE(emulator().addFault(c.rule));
        const auto mark = journal().mark();
        auto closed = ctx();
        w->close(closed, true);
        EXPECT_EQ(closed->getStatus()->code, 1005);
        EXPECT_EQ(wrMessage(closed).rfind(c.prefix, 0), 0u) << wrMessage(closed);
        EXPECT_NE(wrMessage(closed).find("[ServerChecksum]: 12345"), std::string::npos);
        EXPECT_EQ(journal()
                      .after(mark)
                      .where([](const auto& e) {
                          return e.method == "DELETE" && e.decodedPath().find("crc/obj") != std::string::npos &&
                                 !e.queryValue("uploadId");
                      })
                      .size(),
                  1u);
        std::shared_ptr<WdoGetFinalizeReplyResult> reply;
        w->getFinalizeReply(ctx(), reply);
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->etag);
        emulator().reset();
    }
}

// No URL text keeps its user info: not the messages, not the log.
TEST_F(WdcObjectWritersEmulatorTest, UserInfoNeverReachesMessages) {
    // No usable temporary directory: the message names the path.
    auto s = store("kvy", {{"fs.wdo.tmp.data.dirs", tmp_ / "missing/below/a/file"}});
    tmp_.write("missing", "a file, not a directory");
    auto opened = open(s, "kvy://keyid:topsecret:token@test-bucket/ui/obj", 0x2 | 0x1);
    EXPECT_FALSE(opened.ctx->isOk());
    EXPECT_NE(wrMessage(opened.ctx).find("Failed to open any temp file for  kvy://test-bucket/ui/obj"),
              std::string::npos)
        << wrMessage(opened.ctx);
    EXPECT_EQ(wrMessage(opened.ctx).find("topsecret"), std::string::npos);
}

// The appendable writer: a new object, appends, a conversion of a plain object, and a latch
// after a CRC-64 mismatch that close reports too.
TEST_F(WdcObjectWritersEmulatorTest, AppendableWriterAppendsConvertsAndLatches) {
    auto s = store("kvy", {{"fs.wdo.retry.count", "0"}, {"fs.wdo.checksum.crc64.enable", "true"}});
    const int32_t append = 0x4 | 0x2 | 0x1;
    auto fresh = openWriter(s, "kvy://test-bucket/ap/new", {}, append);
    ASSERT_TRUE(fresh);
    for (const char* piece : {"first ", "second ", "", "third"}) {
        auto c = ctx();
        fresh->write(c, piece, static_cast<int64_t>(std::strlen(piece)));
        ASSERT_TRUE(c->isOk()) << wrMessage(c);
    }
    EXPECT_EQ(readBack(s, "kvy://test-bucket/ap/new"), "first second third");

    // A plain object is converted once (a conversion that fails is a case of the store
    // conformance suite: it leaves the object as it was).
    wirax::testing::rawPut(wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[0]),
                           "ap/plain", "0123456789", {});
    auto plain = openWriter(s, "kvy://test-bucket/ap/plain", {}, append);
    ASSERT_TRUE(plain);
    auto converted = ctx();
    plain->write(converted, "CD", 2);
    ASSERT_TRUE(converted->isOk()) << wrMessage(converted);
    auto more = ctx();
    const auto mark = journal().mark();
    plain->write(more, "EF", 2);
    ASSERT_TRUE(more->isOk()) << wrMessage(more);
    // The converted object is appended to directly: no second read and delete.
    EXPECT_EQ(journal().after(mark).countMethod("GET"), 0u);
    EXPECT_EQ(journal().after(mark).countMethod("DELETE"), 0u);
    EXPECT_EQ(readBack(s, "kvy://test-bucket/ap/plain"), "0123456789CDEF");

    // A mismatch latches: no later append builds on an object the writer cannot vouch for.
    ASSERT_TRUE(emulator().addFault(R"({"method": "POST", "path_regex": "append", "status": 200, "reply_headers": )"
                                    R"({"x-kvy-next-append-position": "18", "x-kvy-hash-crc64ecma": "1"}})"));
    auto mismatch = ctx();
    fresh->write(mismatch, "four", 4);
    EXPECT_EQ(mismatch->getStatus()->code, 1005);
    auto latched = ctx();
    const auto before = journal().mark();
    fresh->write(latched, "five", 4);
    EXPECT_EQ(latched->getStatus()->code, 4115);
    auto closed = ctx();
    fresh->close(closed, true);
    EXPECT_EQ(closed->getStatus()->code, 4115);
    EXPECT_EQ(journal().after(before).size(), 0u);
}

// The flushable writer: each flush completes the object, the next write rebuilds it; a
// failed flush latches; no local copy survives.
TEST_F(WdcObjectWritersEmulatorTest, FlushableWriterRebuildsAfterEachFlushAndLatchesOnFailure) {
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        auto s = store(scheme);
        const std::string path = scheme + "://test-bucket/fl/obj";
        auto w = openWriter(s, path, {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}});
        ASSERT_TRUE(w);
        const std::string a = writerBytes(static_cast<size_t>(kMiB + 3), 1);
        const std::string b = writerBytes(static_cast<size_t>(2 * kMiB + 5), 2);
        writeAll(w, a);
        auto flushed = ctx();
        w->flush(flushed);
        ASSERT_TRUE(flushed->isOk()) << wrMessage(flushed);
        EXPECT_TRUE(readBack(s, path) == a);
        auto again = ctx();
        const auto mark = journal().mark();
        w->flush(again);
        EXPECT_TRUE(again->isOk());
        EXPECT_EQ(journal().after(mark).size(), 0u);
        writeAll(w, b);
        auto closed = ctx();
        w->close(closed, true);
        ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
        EXPECT_TRUE(readBack(s, path) == a + b);
        EXPECT_EQ(stagedFiles(), 0u);
        EXPECT_EQ(openUploads(), 0);
    }
    // A flush that did not reach the store fails the writer: a rebuild from the store would
    // silently drop the bytes.
    auto s = store("kvy", {{"fs.wdo.retry.count", "0"}});
    auto w = openWriter(s, "kvy://test-bucket/fl/failed", {{"WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "true"}});
    ASSERT_TRUE(w);
    writeAll(w, "lost unless reported");
    ASSERT_TRUE(emulator().addFault(R"({"method": "PUT", "path_regex": "failed", "status": 500})"));
    auto flushed = ctx();
    w->flush(flushed);
    EXPECT_FALSE(flushed->isOk());
    auto next = ctx();
    const auto mark = journal().mark();
    w->write(next, "x", 1);
    EXPECT_EQ(next->getStatus()->code, 4115);
    EXPECT_EQ(journal().after(mark).size(), 0u);
    EXPECT_EQ(stagedFiles(), 0u);
}

// The magic writer leaves exactly the open upload, the empty holder with its data length and
// the pending record; the record lets a committer complete the upload into the destination.
TEST_F(WdcObjectWritersEmulatorTest, MagicWriterLeavesUploadHolderAndPendingRecord) {
    for (const std::string scheme : {"kvy", "s3"}) {
        SCOPED_TRACE(scheme);
        emulator().reset();
        auto s = store(scheme, {{"fs.wdo.magic.commit.enable", "true"}});
        const std::string holder = scheme + "://test-bucket/out/__magic/job1/task1/__base/dir/part-0";
        auto w = openWriter(s, holder);
        ASSERT_TRUE(w);
        const std::string body = writerBytes(static_cast<size_t>(2 * kMiB + 9), 6);
        writeAll(w, body);
        auto closed = ctx();
        w->close(closed, true);
        ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
        EXPECT_FALSE(stored("out/dir/part-0"));
        auto st = state();
        ASSERT_EQ((*st)["uploads"].MemberCount(), 1u);
        const auto& upload = (*st)["uploads"].MemberBegin()->value;
        EXPECT_EQ(std::string(upload["key"].GetString()), "out/dir/part-0");
        EXPECT_EQ(upload["parts"].Size(), 3u);
        const auto& objects = (*st)["buckets"]["test-bucket"];
        EXPECT_EQ(objects.MemberCount(), 2u);
        ASSERT_TRUE(objects.HasMember("out/__magic/job1/task1/__base/dir/part-0"));
        EXPECT_EQ(objects["out/__magic/job1/task1/__base/dir/part-0"]["size"].GetInt64(), 0);
        // The holder carries the data length as its attribute, in the file meta header.
        const std::string meta = storedHeader("out/__magic/job1/task1/__base/dir/part-0",
                                              scheme == "kvy" ? "x-kvy-meta-wirax" : "x-amz-meta-wirax");
        ASSERT_NE(meta, "<none>");
        std::string decoded(meta.size(), '\0');
        const int n = WcomBase64Util::base64Decode(reinterpret_cast<unsigned char*>(decoded.data()), meta.c_str(),
                                                   static_cast<int>(meta.size()), static_cast<int>(decoded.size()));
        ASSERT_GT(n, 0);
        decoded.resize(static_cast<size_t>(n));
        EXPECT_NE(decoded.find("magic-data-length"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find(std::to_string(body.size())), std::string::npos) << decoded;
        ASSERT_TRUE(objects.HasMember("out/__magic/job1/task1/__base/dir/part-0.pending"));
        const std::string pending = readBack(s, holder + ".pending");
        rapidjson::Document record;
        record.Parse(pending.c_str());
        ASSERT_FALSE(record.HasParseError()) << pending;
        EXPECT_EQ(std::string(record["uploadId"].GetString()), (*st)["uploads"].MemberBegin()->name.GetString());
        EXPECT_EQ(std::string(record["destinationKey"].GetString()), "/out/dir/part-0");
        EXPECT_EQ(record["length"].GetInt64(), static_cast<int64_t>(body.size()));
        EXPECT_EQ(record["etags"].Size(), 3u);
        std::shared_ptr<WdoGetFinalizeReplyResult> reply;
        w->getFinalizeReply(ctx(), reply);
        ASSERT_TRUE(reply && reply->uploadId);
        EXPECT_EQ(*reply->uploadId, record["uploadId"].GetString());
        EXPECT_EQ(reply->parts->size(), 3u);
        EXPECT_EQ(stagedFiles(), 0u);
    }
}

// With the in-memory tracker the finalize reply is the commit record: it names the
// destination by its plain name, the one the upload was opened at, and its URI encodes that
// name once; nothing is written at the magic path.
TEST_F(WdcObjectWritersEmulatorTest, InMemoryTrackedMagicCommitsNameThePlainDestination) {
    struct Case {
        const char* name;
        const char* encoded;  // the name in the reply's URI
    } cases[] = {{"part 1", "part%201"}, {"q\"\\\t\xE4\xB8\xAD", "q%22%5C%09%E4%B8%AD"}, {"part-0", "part-0"}};
    for (const std::string scheme : {"kvy", "s3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(scheme + " " + ::testing::PrintToString(c.name));
            emulator().reset();
            auto s =
                store(scheme, {{"fs.wdo.magic.commit.enable", "true"}, {"fs.wdo.magic.inmem.tracker.enable", "true"}});
            auto w = openWriter(s, scheme + "://test-bucket/out/__magic/job/task/__base/" + c.name);
            ASSERT_TRUE(w);
            writeAll(w, writerBytes(static_cast<size_t>(kMiB + 3), 8));
            auto closed = ctx();
            w->close(closed, true);
            ASSERT_TRUE(closed->isOk()) << wrMessage(closed);
            auto st = state();
            ASSERT_EQ((*st)["uploads"].MemberCount(), 1u);
            const auto& upload = (*st)["uploads"].MemberBegin()->value;
            EXPECT_EQ(std::string(upload["key"].GetString(), upload["key"].GetStringLength()),
                      std::string("out/") + c.name);
            EXPECT_EQ((*st)["buckets"]["test-bucket"].MemberCount(), 0u);
            std::shared_ptr<WdoGetFinalizeReplyResult> reply;
            w->getFinalizeReply(ctx(), reply);
            ASSERT_TRUE(reply && reply->destinationKey && reply->uri && reply->uploadId);
            EXPECT_EQ(*reply->destinationKey, std::string("/out/") + c.name);
            EXPECT_EQ(*reply->uri, scheme + "://test-bucket/out/" + c.encoded);
            EXPECT_EQ(*reply->uploadId, (*st)["uploads"].MemberBegin()->name.GetString());
        }
    }
}

// A part that starts inside its local file is sent from its offset, never from the start of
// the file and never cut short; a chunked part cannot start inside the file and is refused.
TEST_F(WdcObjectWritersEmulatorTest, PartsAreSentFromTheirFileOffset) {
    auto options = wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[0]);
    auto config = std::make_shared<WdcStoreConfig>();
    struct Case {
        bool sendfile;
        int64_t threshold;
        int expectedCode;
    } cases[] = {{false, 1 << 20, 0}, {true, 1 << 20, 0}, {false, 4, 4116}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sendfile) + " " + std::to_string(c.threshold));
        config->uploadSendfileEnable = c.sendfile;
        config->uploadAsyncEnable = c.sendfile;
        const std::string file = tmp_.write("offset-part", "SKIPpart-bytesTAIL");
        auto init = std::make_shared<WdcInitiateMultipartUploadInnerCall>(options);
        init->setBucket(callStr("test-bucket"));
        init->setObject(callStr("off/obj"));
        auto storeCtx = std::make_shared<WdcStoreHandleCtx>();
        init->execute(storeCtx);
        ASSERT_TRUE(storeCtx->isOk()) << wrMessage(storeCtx);
        const auto uploadId = init->getResponse()->getUploadId();
        auto group = std::make_shared<WdcUploadTaskGroup>(config, callStr("kvy://test-bucket/off/obj"), 10, c.threshold,
                                                          callStr("label"));
        auto block = std::make_shared<WdcUploadDataBlock>();
        block->localPartFile = callStr(file);
        group->submitTask(options, block, 4, false, 1, 10, uploadId);
        auto waited = ctx();
        group->waitForTasksComplete(waited);
        EXPECT_EQ(waited->getStatus()->code, c.expectedCode) << wrMessage(waited);
        if (c.expectedCode == 0) {
            auto complete = std::make_shared<WdcCompleteMultipartUploadInnerCall>(options);
            complete->setBucket(callStr("test-bucket"));
            complete->setObject(callStr("off/obj"));
            complete->setUploadId(uploadId);
            auto parts = std::make_shared<WdcCompleteMultipartUploadInnerCall::PartList>();
            parts->push_back(group->parts()->getTasks()[0]->getPartInfo());
            complete->setParts(parts);
            auto completeCtx = std::make_shared<WdcStoreHandleCtx>();
            complete->execute(completeCtx);
            ASSERT_TRUE(completeCtx->isOk()) << wrMessage(completeCtx);
            auto s = store("kvy");
            EXPECT_EQ(readBack(s, "kvy://test-bucket/off/obj"), "part-bytes");
        }
        // The task was told to leave the file alone.
        EXPECT_TRUE(std::filesystem::exists(file));
        std::filesystem::remove(file);
    }
}

// A commit that cannot be recorded (a holder path that does not parse, a record string that is
// no UTF-8) fails the close with 4112 and aborts the upload: nothing is left that no committer
// knows of.
TEST_F(WdcObjectWritersEmulatorTest, AMagicCommitThatCannotBeRecordedAbortsTheUpload) {
    auto options = wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[0]);
    auto config = std::make_shared<WdcStoreConfig>();
    config->blockletSizeMb = 1;
    config->uploadMaxPendingTasksPerStream = 10;
    config->tmpDataDirs = tmp_.path();
    struct Case {
        const char* holder;
        const char* destinationKey;
        const char* message;
    } cases[] = {
        {"kvy://test-bucket/mg/__magic/t/dest", "mg/\xC0\x80", "illegal unicode character"},
        {"kvy://test-bucket:99999999/mg/__magic/t/dest", "mg/dest",
         "Invalid url for the path kvy://test-bucket:99999999/mg/__magic/t/dest"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.holder);
        WdcMagicWriter writer(options, config, 8 << 20, -1, callStr("kvy://test-bucket/mg/dest"),
                              callStr(k.destinationKey), callStr("kvy://test-bucket/mg/dest"));
        auto c = ctx();
        writer.init(c, callStr(k.holder), nullptr, nullptr, false, callStr("l"));
        ASSERT_TRUE(c->isOk()) << wrMessage(c);
        const std::string body = writerBytes(static_cast<size_t>(kMiB + 1), 2);
        writer.write(c, body.data(), static_cast<int64_t>(body.size()));
        ASSERT_TRUE(c->isOk()) << wrMessage(c);
        EXPECT_EQ(openUploads(), 1);
        writer.close(c, true);
        EXPECT_EQ(c->getStatus()->code, 4112);
        EXPECT_EQ(wrMessage(c), k.message);
        EXPECT_EQ(openUploads(), 0);
        EXPECT_EQ((*state())["buckets"]["test-bucket"].MemberCount(), 0u);
        EXPECT_EQ(stagedFiles(), 0u);
    }
}
