// The blocks behind the slices of a delta file, against the object-store emulator: where each
// kind finds its object, ranged reads bounded by the object's size, the refusals of init, of
// hostile keys from the namespace and of holes read past their range, concurrent readers of
// one block, and the choice of kind for a slice.
#include "wfs-client-nextarch/core/io/WfsDeltaBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/http/WfsHttpOptions.h"
#include "wfs-client-nextarch/core/io/WfsReadSlice.h"
#include "wfs-client-nextarch/tests/WfsNamespaceStoreSuite.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wirax-base/tests/BlockBytesTesting.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace wfs_delta_block_test {

using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wirax::testing::text;
using StringPtr = std::shared_ptr<std::string>;

// The migrate id is stored in logicalFileId. Data type, block offset and length keep the defaults
// of WfsReadSlice, so a test about holes has to set them itself.
std::shared_ptr<WfsReadSlice> slice(StringPtr location, int64_t generation, int32_t index,
                                    SliceType type = SliceType::Normal, StringPtr migrateId = nullptr) {
    auto s = std::make_shared<WfsReadSlice>();
    s->isDelta = true;
    s->location = std::move(location);
    s->deltaGeneration = generation;
    s->index = index;
    s->sliceType = type;
    s->logicalFileId = std::move(migrateId);
    return s;
}

class WfsDeltaBlockTest : public wirax::testing::WfsDataSideSuite {
protected:
    WfsDeltaBlockTest() : WfsDataSideSuite("delta") {}

    void SetUp() override {
        WfsDataSideSuite::SetUp();
        // Without this check a failed base SetUp would go on to start a store, since a fatal
        // assertion only leaves the function it is in.
        if (HasFatalFailure()) return;
        store_ = startStore(dataStoreConfig());
        ASSERT_TRUE(store_);
        service_ = store_->getWfsStoreContext()->getBackendService();
        ASSERT_TRUE(service_);
        options_ = store_->getWfsStoreContext()->getWfsHttpOptions(std::make_shared<WdoOperationOptions>(), false);
    }

    // Objects of the bucket with the given bodies, keys from the bucket root.
    void seed(const std::vector<std::pair<std::string, std::string>>& bodies) {
        // Bodies travel as base64 and may hold arbitrary bytes, but keys are pasted in unescaped
        // and must be plain.
        std::string json = "{\"bucket\": \"delta\", \"objects\": [";
        for (size_t i = 0; i < bodies.size(); ++i) {
            json += std::string(i ? ", " : "") + "{\"key\": \"" + bodies[i].first + "\", \"body_b64\": \"" +
                    base64(bodies[i].second) + "\"}";
        }
        ASSERT_EQ(objects().request("POST", "/__control/objects", json + "]}").status, 200);
        // Moves the mark past whatever was journalled so far, so a test counts only what happens
        // after its seeding.
        clearJournal();
    }
    // Requests that reached the object store since the last clearJournal.
    void clearJournal() { mark_ = objects().journal().size(); }
    // Counts requests of every method, which makes 0 here stronger than 0 from gets(): not even a
    // metadata lookup was sent.
    int requests() { return static_cast<int>(objects().journal().since(mark_).size()); }
    int gets() {
        int n = 0;
        for (const auto& request : objects().journal().since(mark_)) n += request.method == "GET";
        return n;
    }

    std::shared_ptr<WfsStoreSystem> store_;
    std::shared_ptr<WfsCloudBackendService> service_;
    std::shared_ptr<WfsHttpOptions> options_;
    // Journal size at the last clearJournal. The journal itself is not erased; counting starts
    // from this index.
    size_t mark_ = 0;
};

TEST_F(WfsDeltaBlockTest, EachKindReadsItsOwnObject) {
    const std::string normal = bytesOf(3000, 1), migrate = bytesOf(2048, 2), imported = bytesOf(777, 3);
    // Two objects are 3000 bytes long but differ in content, one under .tqrdata and one directly
    // under data/. A block that dropped or added the location would pass the size check and fail
    // on the bytes.
    seed({{"data/.tqrdata/16385.delta/2/7", normal},
          {"data/16385.delta/2/7", bytesOf(3000, 9)},
          {"data/-4.delta/-1/-2", normal},
          {"imports/m1-3", migrate},
          {"data/dir/obj", imported}});
    struct Case {
        const char* what;
        std::shared_ptr<WfsDeltaObjectBlock> block;
        std::string path;
        const std::string* bytes;
        // The record carries the slice's index, except for an imported object: its slice has index
        // 4 and its record must say 0.
        int32_t recordIndex;
    };
    // The defaults give file 16385, generation 2 and index 7, hence the key ending in
    // 16385.delta/2/7.
    auto normalAt = [&](StringPtr location, int64_t fileId = 16385, int64_t gen = 2, int32_t index = 7) {
        return std::make_shared<WfsDeltaNormalBlock>(service_, fileId, slice(std::move(location), gen, index),
                                                     options_);
    };
    const std::string bytes9 = bytesOf(3000, 9);
    // A normal block's key is data/, the location if there is one, then id.delta/generation/index.
    // A trailing slash is not doubled, and an empty or null location drops out. A migrate piece
    // sits at location/id-index from the bucket root, without data/. An imported object's location
    // is its whole key under data/.
    const std::vector<Case> cases = {
        {"normal", normalAt(text(".tqrdata")), "kvy://delta/data/.tqrdata/16385.delta/2/7", &normal, 7},
        {"location ending in /", normalAt(text(".tqrdata/")), "kvy://delta/data/.tqrdata/16385.delta/2/7", &normal, 7},
        {"empty location", normalAt(text("")), "kvy://delta/data/16385.delta/2/7", &bytes9, 7},
        {"no location", normalAt(nullptr), "kvy://delta/data/16385.delta/2/7", &bytes9, 7},
        {"negative numbers", normalAt(nullptr, -4, -1, -2), "kvy://delta/data/-4.delta/-1/-2", &normal, -2},
        {"migrate piece from the bucket root",
         std::make_shared<WfsDeltaMigrateImportBlock>(
             service_, text("m1"), slice(text("imports"), 5, 3, SliceType::MigrateImport, text("m1")), options_),
         "kvy://delta/imports/m1-3", &migrate, 3},
        {"imported object",
         std::make_shared<WfsDeltaObjImportBlock>(service_, slice(text("dir/obj"), 5, 4, SliceType::ObjDataImport),
                                                  options_),
         "kvy://delta/data/dir/obj", &imported, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto status = c.block->init();
        // Init must pass before anything else is asked, as the path and the record checked below
        // are dereferenced.
        ASSERT_TRUE(status->ok()) << status->toString();
        ASSERT_TRUE(c.block->getObjectPath());
        EXPECT_EQ(*c.block->getObjectPath(), c.path);
        const auto& record = c.block->getObjectRecord();
        ASSERT_TRUE(record);
        // The size in the record is the real size of the stored object; the slices here carry no
        // length of their own.
        EXPECT_EQ(record->size, static_cast<int64_t>(c.bytes->size()));
        EXPECT_EQ(record->index, c.recordIndex);
        // A comparison of pointers: record and block share one path string.
        EXPECT_EQ(record->objectPath, c.block->getObjectPath());
        std::string whole(c.bytes->size(), '\0');
        status = c.block->read(whole.data(), 0, static_cast<int64_t>(whole.size()));
        ASSERT_TRUE(status->ok()) << status->toString();
        EXPECT_EQ(whole, *c.bytes);
        std::string middle(100, '\0');
        // Bytes 321 to 420 exist in each seeded object, the shortest having 777, so one range
        // serves all kinds.
        ASSERT_TRUE(c.block->pread(middle.data(), 321, 100)->ok());
        EXPECT_EQ(middle, c.bytes->substr(321, 100));
    }
}

TEST_F(WfsDeltaBlockTest, ReadsStayInsideTheObjectAndOpenItEachTime) {
    const std::string bytes = bytesOf(100, 4);
    seed({{"data/.tqrdata/1.delta/1/0", bytes}});
    auto block = std::make_shared<WfsDeltaNormalBlock>(service_, 1, slice(text(".tqrdata"), 1, 0), options_);
    ASSERT_TRUE(block->init()->ok());
    // Copied once, because the refusal message for each bad range quotes it.
    const std::string path = *block->getObjectPath();
    clearJournal();

    struct Case {
        int64_t offset, length;
        bool ok;
    };
    // The object has 100 bytes. 90 + 10 just fits and an empty read at 100 is allowed, while 95 +
    // 10 = 105 is refused whole and not cut short. INT64_MAX - 5 plus 10 would overflow, so a
    // bound tested by plain addition could let it through.
    for (auto c : {Case{90, 10, true}, Case{0, 100, true}, Case{100, 0, true}, Case{95, 10, false}, Case{-1, 10, false},
                   Case{10, -5, false}, Case{INT64_MAX - 5, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "~" + std::to_string(c.length));
        // Reset for each case, so the counts below belong to a single read.
        clearJournal();
        // Longer than the object and filled with a marker, so a refused read that wrote even one
        // byte would show.
        std::string out(128, '#');
        LogCapture log;
        auto status = block->read(out.data(), c.offset, c.length);
        if (c.ok) {
            ASSERT_TRUE(status->ok()) << status->toString();
            EXPECT_EQ(out.substr(0, c.length), bytes.substr(c.offset, c.length));
            EXPECT_EQ(gets(), c.length > 0 ? 1 : 0) << "an empty read asks for nothing";
            continue;
        }
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
        // The same text must reach the caller in the status and the log as a warning.
        const std::string message = "Invalid range to read delta cloud block " + path + ", total size 100, offset " +
                                    std::to_string(c.offset) + ", length " + std::to_string(c.length);
        EXPECT_EQ(status->getMessage(), message);
        EXPECT_TRUE(log.contains("warning|" + message)) << log.text();
        EXPECT_EQ(requests(), 0) << "a refused range never opens the object";
        EXPECT_EQ(out, std::string(128, '#'));
    }

    clearJournal();
    std::string out(10, '\0');
    // The second range starts where the first ended, the case in which a kept stream would save a
    // request; two GETs show that none was kept.
    ASSERT_TRUE(block->read(out.data(), 0, 10)->ok());
    ASSERT_TRUE(block->read(out.data(), 10, 10)->ok());
    EXPECT_EQ(gets(), 2) << "no stream is cached between reads";
}

TEST_F(WfsDeltaBlockTest, InitRefusesMissingObjectsAndDirectories) {
    // Only a child is stored, so data/.tqrdata/2.delta/1/0 exists as a directory and no object
    // bears that key. Index 1 has nothing at all. One seed thus serves both refusals.
    seed({{"data/.tqrdata/2.delta/1/0/child", "x"}});
    LogCapture log;
    auto missing = std::make_shared<WfsDeltaNormalBlock>(service_, 2, slice(text(".tqrdata"), 1, 1), options_);
    auto status = missing->init();
    EXPECT_EQ(status->getCode(), WfsCode::IOError);
    // rfind with position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(status->getMessage().rfind("Failed to get kvy path for block", 0), 0u) << status->getMessage();
    std::string out(4, '\0');
    EXPECT_FALSE(missing->read(out.data(), 0, 1)->ok()) << "a block whose init failed serves no read";

    auto directory = std::make_shared<WfsDeltaNormalBlock>(service_, 2, slice(text(".tqrdata"), 1, 0), options_);
    status = directory->init();
    const std::string path = "kvy://delta/data/.tqrdata/2.delta/1/0";
    EXPECT_EQ(status->getCode(), WfsCode::Corruption);
    // The status says "path" and the log says "Path"; both spellings are checked as they are.
    EXPECT_EQ(status->getMessage(), "path " + path + " should be file");
    EXPECT_TRUE(log.contains("warning|Path " + path + " should be file")) << log.text();
}

TEST_F(WfsDeltaBlockTest, HostileKeysFromTheNamespaceAreRefusedBeforeAnyRequest) {
    using std::string_literals::operator""s;
    struct Case {
        const char* what;
        std::shared_ptr<WfsCloudBlockInter> block;
    };
    // Takes std::string and not a C string, so that the location with an embedded NUL arrives with
    // all its 9 characters instead of ending after ".tqr".
    auto normalAt = [&](std::string location) {
        return std::make_shared<WfsDeltaNormalBlock>(service_, 3, slice(text(location), 1, 0), options_);
    };
    // The id is given twice, to the constructor and as the slice's logicalFileId, so both agree on
    // the same bad value.
    auto migrate = [&](StringPtr id, StringPtr location = text("imports")) {
        return std::make_shared<WfsDeltaMigrateImportBlock>(
            service_, id, slice(location, 1, 0, SliceType::MigrateImport, id), options_);
    };
    auto imported = [&](StringPtr location) {
        return std::make_shared<WfsDeltaObjImportBlock>(service_, slice(location, 1, 0, SliceType::ObjDataImport),
                                                        options_);
    };
    // Location, id and index come from namespace data and become part of an object key. A step to
    // a parent, an absolute path, a control character, or a missing id or import key must make
    // init fail. For a normal block a missing location is fine, so it does not appear here.
    const std::vector<Case> cases = {
        {"parent location", normalAt("..")},
        {"parent inside the location", normalAt(".tqrdata/../../other")},
        {"absolute location", normalAt("/etc")},
        {"CR LF in the location", normalAt(".tqrdata\r\nx-evil: 1")},
        {"NUL in the location", normalAt(".tqr\0data"s)},
        {"migrate piece without an id", migrate(nullptr)},
        {"migrate piece with an empty id", migrate(text(""))},
        {"migrate id climbing", migrate(text(".."))},
        {"migrate location climbing", migrate(text("m1"), text("a/../../b"))},
        {"migrate id with a line break", migrate(text("m1\n"))},
        {"imported object without a key", imported(nullptr)},
        {"imported object with an empty key", imported(text(""))},
        {"imported object climbing", imported(text("../secret"))},
        {"imported object absolute", imported(text("/secret"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearJournal();
        // Only init is called: the refusal has to come there, before the key is used in a request.
        auto status = c.block->init();
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument) << status->toString();
        // The length 3 is needed, as a string built from the bare literal would stop at the NUL
        // and leave that byte unchecked.
        EXPECT_EQ(status->getMessage().find_first_of(std::string("\r\n\0", 3)), std::string::npos)
            << "the refusal carries no raw control bytes";
        EXPECT_EQ(requests(), 0);
    }
}

TEST_F(WfsDeltaBlockTest, HolesReadZerosUpToTheirSourceRangeAndNothingElse) {
    // The location is null and the type stays Normal; ZERO is what makes the slice a hole.
    auto zeroSlice = [](int64_t blockOffset, int64_t length) {
        auto s = slice(nullptr, 0, 0);
        s->dataType = WfsDataType::ZERO;
        s->blockOffset = blockOffset;
        s->length = length;
        return s;
    };
    struct Case {
        int64_t blockOffset, sliceLength, offset, length;
        bool ok;
    };
    // Reads are bounded by blockOffset + length, counted from the block's start. With 100 and 4096
    // the end is 4196: 4100 + 96 reaches it and passes, 4100 + 97 = 4197 is refused. With offset 0
    // the end is 4096, so 4000 + 100 is refused while an empty read at 4096 passes.
    const std::vector<Case> cases = {
        {0, 4096, 0, 4096, true},
        {0, 4096, 4000, 100, false},
        {0, 4096, 4096, 0, true},
        {0, 4096, -1, 10, false},
        {0, 4096, 10, -1, false},
        // A zero block cut at its head: read where its reader reads it, up to its end.
        {100, 4096, 4100, 96, true},
        {100, 4096, 100, 4096, true},
        {100, 4096, 4100, 97, false},
    };
    clearJournal();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockOffset) + "/" + std::to_string(c.offset) + "~" + std::to_string(c.length));
        // Read without init, which a hole allows because it has no object to look up.
        WfsDeltaHoleBlock hole(service_, 16385, zeroSlice(c.blockOffset, c.sliceLength), options_);
        // At least 104 bytes longer than the longest read, so the marker behind the zeros shows
        // that nothing was written past the requested length.
        std::string out(4200, '#');
        LogCapture log;
        auto status = hole.read(out.data(), c.offset, c.length);
        if (c.ok) {
            ASSERT_TRUE(status->ok()) << status->toString();
            EXPECT_EQ(out.substr(0, c.length), std::string(c.length, '\0'));
            EXPECT_EQ(out.substr(c.length), std::string(4200 - c.length, '#'));
            continue;
        }
        EXPECT_EQ(status->getCode(), WfsCode::InvalidArgument);
        // The total size in the message is the end of the range, 4196 for the slice cut at its
        // head, and not the slice's length. A hole has no object path, so the file id names it.
        const std::string message = "Invalid range to read delta hole block 16385, total size " +
                                    std::to_string(c.blockOffset + c.sliceLength) + ", offset " +
                                    std::to_string(c.offset) + ", length " + std::to_string(c.length);
        EXPECT_EQ(status->getMessage(), message);
        EXPECT_TRUE(log.contains("warning|" + message)) << log.text();
        EXPECT_EQ(out, std::string(4200, '#'));
    }
    LogCapture log;
    // Init has nothing to check for a hole: it logs and succeeds, and the count below proves it
    // sent no request.
    WfsDeltaHoleBlock hole(service_, 16385, zeroSlice(0, 10), options_);
    EXPECT_TRUE(hole.init()->ok());
    EXPECT_TRUE(log.contains("info|Init delta hole block ")) << log.text();
    // Copy and truncate are refused with a status, so a caller handling blocks of mixed kinds must
    // check it.
    EXPECT_EQ(hole.copyTo(text("x"))->getCode(), WfsCode::NotImplemented);
    EXPECT_EQ(hole.truncate(1, 2)->getCode(), WfsCode::NotImplemented);
    EXPECT_EQ(hole.truncate(1, 2)->getMessage(), "Not support truncate delta hole block");
    EXPECT_EQ(requests(), 0) << "a hole never reaches the object store";
}

TEST_F(WfsDeltaBlockTest, CopyPlacesTheObjectBesideItAndTruncateIsRefused) {
    const std::string bytes = bytesOf(500, 5);
    seed({{"data/.tqrdata/9.delta/3/1", bytes}});
    auto block = std::make_shared<WfsDeltaNormalBlock>(service_, 9, slice(text(".tqrdata"), 3, 1), options_);
    ASSERT_TRUE(block->init()->ok());
    clearJournal();
    // Truncate is refused before anything is sent; the object is left as it is.
    EXPECT_EQ(block->truncate(10, 11)->getCode(), WfsCode::NotImplemented);
    EXPECT_EQ(block->truncate(10, 11)->getMessage(), "Not support truncate delta block");
    EXPECT_EQ(requests(), 0);

    LogCapture log;
    // The target is relative to the block's location: 9.delta/4/0 lands at
    // data/.tqrdata/9.delta/4/0, the key of generation 4 and index 0 of the same file.
    auto status = block->copyTo(text("9.delta/4/0"));
    ASSERT_TRUE(status->ok()) << status->toString();
    // No checksum file was seeded, so the copy succeeds but is logged as a warning that says so.
    EXPECT_TRUE(
        log.contains("warning|Successfully copy delta block kvy://delta/data/.tqrdata/9.delta/3/1 to "
                     "kvy://delta/data/.tqrdata/9.delta/4/0 with missing crc file"))
        << log.text();
    // The copy is read through a block of its own, which shows that the target has the key a slice
    // of generation 4 would resolve to.
    auto copy = std::make_shared<WfsDeltaNormalBlock>(service_, 9, slice(text(".tqrdata"), 4, 0), options_);
    ASSERT_TRUE(copy->init()->ok());
    std::string out(500, '\0');
    ASSERT_TRUE(copy->read(out.data(), 0, 500)->ok());
    EXPECT_EQ(out, bytes);

    clearJournal();
    // The target obeys the same rule as the location: climbing out of it is refused before a
    // request is sent.
    EXPECT_EQ(block->copyTo(text("../../elsewhere"))->getCode(), WfsCode::InvalidArgument);
    EXPECT_EQ(requests(), 0);
}

TEST_F(WfsDeltaBlockTest, ConcurrentReadersOfOneBlockGetExactBytes) {
    const std::string bytes = bytesOf(64 * 1024, 6);
    seed({{"data/.tqrdata/11.delta/1/0", bytes}});
    // All threads share this one block, initialised before they start, so read must be usable
    // concurrently on the same object.
    auto block = std::make_shared<WfsDeltaNormalBlock>(service_, 11, slice(text(".tqrdata"), 1, 0), options_);
    ASSERT_TRUE(block->init()->ok());
    std::vector<std::thread> readers;
    // One counter for each thread, checked on the main thread after the joins, so the workers
    // share nothing they write to.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            // Seeded with the thread's number: threads read different ranges, but each run repeats
            // the same ones.
            std::mt19937 random(t);
            for (int i = 0; i < 20; ++i) {
                const int64_t offset = random() % bytes.size();
                // Stays inside the object, since a block refuses a range past its end instead of
                // shortening it. From offset 65535 the only possible length is 1.
                const int64_t length = 1 + random() % (bytes.size() - offset);
                std::string out(length, '\0');
                auto status = block->read(out.data(), offset, length);
                mismatches[t] += !status->ok() || out != bytes.substr(offset, length);
            }
        });
    }
    for (auto& reader : readers) reader.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "reader " << t;
}

TEST_F(WfsDeltaBlockTest, SliceChoosesItsKind) {
    struct Case {
        SliceType type;
        WfsDataType data;
        const char* kind;
    };
    // The slice type decides first and the data type counts only for Normal: a migrate or import
    // slice marked ZERO still gets its own kind, and only a Normal one becomes a hole.
    for (auto c :
         {Case{SliceType::MigrateImport, WfsDataType::NORMAL, "migrate"},
          Case{SliceType::MigrateImport, WfsDataType::ZERO, "migrate"},
          Case{SliceType::ObjDataImport, WfsDataType::ZERO, "import"},
          Case{SliceType::Normal, WfsDataType::ZERO, "hole"}, Case{SliceType::Normal, WfsDataType::NORMAL, "normal"}}) {
        SCOPED_TRACE(c.kind);
        // All cases carry the same location and id, so nothing but the type and the data type can
        // explain the choice.
        auto s = slice(text(".tqrdata"), 1, 0, c.type, text("m"));
        s->dataType = c.data;
        // The block is not initialised, so no object needs to exist for the choice to be tested.
        auto block = makeDeltaBlock(service_, 1, s, options_);
        // The kind is read from the dynamic type; a null or unknown block gives "?", which matches
        // no case and fails the test.
        const std::string kind = std::dynamic_pointer_cast<WfsDeltaMigrateImportBlock>(block) ? "migrate"
                                 : std::dynamic_pointer_cast<WfsDeltaObjImportBlock>(block)   ? "import"
                                 : std::dynamic_pointer_cast<WfsDeltaHoleBlock>(block)        ? "hole"
                                 : std::dynamic_pointer_cast<WfsDeltaNormalBlock>(block)      ? "normal"
                                                                                              : "?";
        EXPECT_EQ(kind, c.kind);
    }
}

}  // namespace wfs_delta_block_test
