// Cloud blocks read back from the object-store emulator: the object layout of normal and
// composed blocks, byte ranges across slices, the refusals of malformed slice directories
// and short data, and verified reads that find a corrupted byte in any chunk, checked
// against an independent bitwise CRC-32C and counted in requests.
#include "wfs-common-nextarch/core/io/WfsCloudBlock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-common-nextarch/ccapi/WfsBlockInfo.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsBackendConf.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsCloudBackendService.h"
#include "wfs-common-nextarch/core/io/WfsCloudBlockVerifyChecksum.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"
#include "wirax-base/tests/BlockBytesTesting.h"

namespace {

using wfs_backend_testing::text;
using wfs_block_testing::base64;
using wfs_block_testing::bytesOf;
using wfs_block_testing::metaOf;

// The key prefix of block objects inside the bucket. It joins the data directory of the URI in
// SetUp and the back location in info(), so the three have to change together. The trailing slash
// lets names be appended directly.
constexpr char kDir[] = "data/.tqrdata/";

// A test seeds objects, opens them with block() for plain reads or verifier() for checked ones,
// calls init() on the result, and compares bytes, codes and request counts. Neither helper calls
// init() itself, because several tests examine its failure.
class WfsCloudBlockTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    void SetUp() override {
        // The base comes first, as the emulator and config() used below belong to it.
        WfsKvyBackendFixture::SetUp();
        WfsBackendConf conf;
        conf.backendUri = text("kvy://test-bucket/data");
        conf.objectStoreConfig = config();
        service = std::make_shared<WfsCloudBackendService>(conf);
        auto status = service->init();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // service without checking it.
        ASSERT_TRUE(status->ok()) << status->toString();
    }

    // Objects with the given bodies, keyed below the data directory's .tqrdata.
    void seed(const std::map<std::string, std::string>& bodies) {
        // Bodies travel as base64 because they hold arbitrary bytes. Keys go into the JSON
        // unescaped, so they must not contain quotes or backslashes.
        std::string json = "{\"bucket\": \"test-bucket\", \"objects\": [";
        bool first = true;
        for (const auto& [key, body] : bodies) {
            json += std::string(first ? "" : ", ") + "{\"key\": \"" + kDir + key + "\", \"body_b64\": \"" +
                    base64(body) + "\"}";
            first = false;
        }
        json += "]}";
        auto reply = emulator().request("POST", "/__control/objects", json);
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Forgets the seeding request, so that later counts hold just what the block under test
        // sent.
        clearJournal();
    }
    // A normal block with its meta object (over `metaData`, the block's own bytes unless given).
    void seedNormal(int64_t id, int64_t gs, const std::string& data, const std::string* metaData = nullptr) {
        // Block 4711 of generation 1002 is stored as "4711" and "4711_1002.meta". Passing metaData
        // stores checksums of other bytes than the data, which is how a test makes a corrupted
        // block.
        seed({{std::to_string(id), data},
              {std::to_string(id) + "_" + std::to_string(gs) + ".meta", metaOf(metaData ? *metaData : data)}});
    }
    // The size is only what the record claims. Nothing compares it with the stored object here, so
    // a test can describe a block that is longer or shorter than its data.
    std::shared_ptr<WfsBlockInfo> info(int64_t id, int64_t gs, int64_t size) {
        auto b = std::make_shared<WfsBlockInfo>();
        b->setId(id);
        b->setGs(gs);
        b->setSize(static_cast<uint64_t>(size));
        b->setBackLoc(text(".tqrdata"));
        return b;
    }
    // With withMeta set, init() also finds the meta object; otherwise the first getCrcFile() does.
    std::shared_ptr<WfsCloudBlock> block(int64_t id, int64_t gs, int64_t size, bool withMeta = false) {
        return std::make_shared<WfsCloudBlock>(service, info(id, gs, size), nullptr, withMeta);
    }
    std::shared_ptr<WfsCloudBlockVerifyChecksum> verifier(int64_t id, int64_t gs, int64_t size) {
        return std::make_shared<WfsCloudBlockVerifyChecksum>(service, info(id, gs, size), nullptr);
    }
    std::shared_ptr<WfsCloudBackendService> service;
};

TEST_F(WfsCloudBlockTest, NamesNormalBlocksAndTheirMetaObjects) {
    const std::string data = bytesOf(1300, 1);
    seedNormal(4711, 1002, data);
    auto b = block(4711, 1002, 1300, true);
    ASSERT_TRUE(b->init()->ok());
    EXPECT_EQ(b->getBlockType(), WfsCloudBlock::kNormalBlock);
    EXPECT_EQ(*b->getBlockPath(), "kvy://test-bucket/data/.tqrdata/4711");
    auto meta = b->getCrcFile();
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta->path, "kvy://test-bucket/data/.tqrdata/4711_1002.meta");
    // 1300 bytes make chunks of 512, 512 and 276, so three 4-byte sums follow the 7-byte header:
    // 19 bytes.
    EXPECT_EQ(meta->length, 7 + 4 * 3);

    // The id is signed and its minus sign is part of the object name. No such object was seeded,
    // and init() succeeds all the same.
    auto negative = block(-5, 1, 10);
    ASSERT_TRUE(negative->init()->ok());
    EXPECT_EQ(*negative->getBlockPath(), "kvy://test-bucket/data/.tqrdata/-5");

    // Without the flag the meta object is looked up when first asked for, and only once.
    auto lazy = block(4711, 1002, 1300);
    ASSERT_TRUE(lazy->init()->ok());
    // Cleared after init(), so the count covers the lookup alone. How many requests a lookup takes
    // is left open; the second call must add none.
    clearJournal();
    EXPECT_TRUE(lazy->getCrcFile());
    const int lookups = requests();
    EXPECT_GE(lookups, 1);
    EXPECT_TRUE(lazy->getCrcFile());
    EXPECT_EQ(requests(), lookups);

    // The generation is part of the meta object's name, so a record with stamp 999 must not pick
    // up the checksums of 1002.
    auto otherStamp = block(4711, 999, 1300);
    ASSERT_TRUE(otherStamp->init()->ok());
    EXPECT_FALSE(otherStamp->getCrcFile());
}

TEST_F(WfsCloudBlockTest, ReadsRangesOfANormalBlock) {
    const std::string data = bytesOf(2000, 2);
    seedNormal(7, 1001, data);
    auto b = block(7, 1001, 2000);
    ASSERT_TRUE(b->init()->ok());
    struct Case {
        int64_t offset, length;
        int code;
    };
    // A range is valid as long as its end does not pass the recorded size: 2000+0 is allowed,
    // 1990+11 ends at 2001 and is refused, and so is 2001+0 although it asks for no bytes.
    for (const auto& c : std::vector<Case>{{0, 2000, 0},
                                           {1990, 10, 0},
                                           {100, 1, 0},
                                           {2000, 0, 0},
                                           {1990, 11, 30004},
                                           {2001, 0, 30004},
                                           {-1, 5, 30004},
                                           {0, -1, 30004}}) {
        // The buffer size is held at zero for the negative length. The '#' filling shows later
        // whether a refused read touched the buffer.
        std::string out(static_cast<size_t>(std::max<int64_t>(c.length, 0)), '#');
        clearJournal();
        auto status = b->read(out.data(), c.offset, c.length);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << c.offset << "+" << c.length << status->toString();
        if (c.code == 0) {
            EXPECT_EQ(out, data.substr(c.offset, c.length)) << c.offset;
        }
        if (c.code == 30004) {
            EXPECT_NE(status->getMessage().find("Invalid range to read normal cloud block 7"), std::string::npos);
            // Refused before any request: not even the part inside the block is read.
            EXPECT_EQ(requests(), 0) << c.offset << "+" << c.length;
            EXPECT_EQ(out, std::string(out.size(), '#')) << c.offset << "+" << c.length;
        }
    }
}

TEST_F(WfsCloudBlockTest, AMissingBlockIsNormalAndItsReadsFail) {
    auto b = block(404, 1001, 100);
    // With nothing stored, there is no slice directory to make the block composed, so init()
    // settles on the normal kind. The absence shows only when data is read.
    auto initialised = b->init();
    ASSERT_TRUE(initialised->ok()) << initialised->toString();
    EXPECT_EQ(b->getBlockType(), WfsCloudBlock::kNormalBlock);
    std::string out(10, '\0');
    EXPECT_FALSE(b->read(out.data(), 0, 10)->ok());
}

TEST_F(WfsCloudBlockTest, AShortObjectIsAFailedReadNotZeros) {
    // The record says 1000 bytes; the object holds 600.
    seedNormal(8, 1001, bytesOf(600, 3));
    auto b = block(8, 1001, 1000);
    ASSERT_TRUE(b->init()->ok());
    std::string out(1000, '#');
    EXPECT_FALSE(b->read(out.data(), 0, 1000)->ok());
    // 590 + 20 = 610 lies within the recorded 1000, so the range check lets it through; the object
    // ends at 600. The ten bytes that did arrive must not be passed off as a successful read.
    EXPECT_FALSE(b->read(out.data(), 590, 20)->ok());
}

TEST_F(WfsCloudBlockTest, ReadsAcrossTheSlicesOfAComposedBlock) {
    const std::string s0 = bytesOf(1000, 4), s1 = bytesOf(1000, 5);
    // A composed block is a directory named by the block id, with objects 0, 1 and so on inside.
    // Slice 1 has a meta object of generation 1000 only, while the record says 1001.
    seed({{"9/1", s1}, {"9/0", s0}, {"9/0_1001.meta", metaOf(s0)}, {"9/1_1000.meta", metaOf(s1)}});
    auto b = block(9, 1001, 2000);
    ASSERT_TRUE(b->init()->ok());
    ASSERT_EQ(b->getBlockType(), WfsCloudBlock::kComposedBlock);
    ASSERT_EQ(b->getSlices()->size(), 2u);
    EXPECT_EQ(*(*b->getSlices())[0]->path, "kvy://test-bucket/data/.tqrdata/9/0");
    EXPECT_TRUE((*b->getSlices())[0]->crcFileStatus);
    EXPECT_FALSE((*b->getSlices())[1]->crcFileStatus) << "1_1000.meta is of another generation";
    const std::string whole = s0 + s1;
    struct Case {
        int64_t offset, length;
        int gets;
    };
    // The last number is the requests expected, one per slice touched. 900+200 takes 100 bytes
    // from each slice; 1000+1000 starts exactly at the second and must not ask for the first; an
    // empty range sends nothing.
    for (const auto& c : std::vector<Case>{{900, 200, 2}, {0, 2000, 2}, {1000, 1000, 1}, {1999, 1, 1}, {0, 0, 0}}) {
        std::string out(static_cast<size_t>(c.length), '#');
        clearJournal();
        auto status = b->read(out.data(), c.offset, c.length);
        ASSERT_TRUE(status->ok()) << status->toString();
        EXPECT_EQ(out, whole.substr(c.offset, c.length)) << c.offset;
        EXPECT_EQ(requests(), c.gets) << c.offset << "+" << c.length;
    }
}

TEST_F(WfsCloudBlockTest, SlicesThatEndBeforeTheBlockFailTheRead) {
    const std::string s0 = bytesOf(700, 6);
    seed({{"10/0", s0}, {"10/0_1001.meta", metaOf(s0)}});
    auto b = block(10, 1001, 1000);
    ASSERT_TRUE(b->init()->ok());
    std::string out(400, '#');
    // 600+400 fits the recorded 1000 bytes, but the single slice ends at 700. The second read
    // stays within the slice and works, so the shortfall is an error of the read and not of
    // init().
    auto status = b->read(out.data(), 600, 400);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
    EXPECT_TRUE(b->read(out.data(), 0, 400)->ok());
}

TEST_F(WfsCloudBlockTest, RefusesSliceDirectoriesOutsideTheLayout) {
    struct Case {
        std::vector<std::string> names;
        std::string bad;
    };
    int64_t id = 100;
    // A slice name must be a plain decimal index without sign or leading zero, the indexes must
    // follow each other from 0, and the number must fit its type. "2" is well formed but leaves
    // slice 1 missing.
    for (const auto& c : std::vector<Case>{{{"0", "tmp"}, "tmp"},
                                           {{"0", "5x"}, "5x"},
                                           {{"0", "-1"}, "-1"},
                                           {{"0", "01"}, "01"},
                                           {{"0", "2"}, "2"},
                                           {{"0", "+1"}, "+1"},
                                           {{"0", "99999999999"}, "99999999999"}}) {
        // A new id for each case gives it a directory of its own, so no reset is needed between
        // cases.
        ++id;
        std::map<std::string, std::string> bodies;
        for (const auto& name : c.names) bodies[std::to_string(id) + "/" + name] = std::string("x");
        seed(bodies);
        // The size 2 equals the two one-byte objects, so the names are the sole reason for a
        // refusal.
        auto b = block(id, 1001, 2);
        auto status = b->init();
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << c.bad;
        EXPECT_EQ(status->getMessage(),
                  "Invalid block slice path kvy://test-bucket/data/.tqrdata/" + std::to_string(id) + "/" + c.bad);
    }
}

TEST_F(WfsCloudBlockTest, SeesEverySlicePastTheFirstListingPage) {
    std::map<std::string, std::string> bodies;
    std::string whole;
    // Slices of one byte make the offset equal to the slice index, and the letters repeat after
    // 26, so neighbouring slices differ.
    for (int i = 0; i < 1002; ++i) {
        const std::string piece(1, static_cast<char>('a' + i % 26));
        bodies["11/" + std::to_string(i)] = piece;
        whole += piece;
    }
    seed(bodies);
    auto b = block(11, 1001, 1002);
    ASSERT_TRUE(b->init()->ok());
    ASSERT_EQ(b->getSlices()->size(), 1002u);
    std::string out(3, '#');
    // Bytes 999 to 1001 come from slices 999, 1000 and 1001. As text, "1000" sorts ahead of "2",
    // so this holds only if the slices are ordered by number.
    ASSERT_TRUE(b->read(out.data(), 999, 3)->ok());
    EXPECT_EQ(out, whole.substr(999, 3));
}

// A slice listing whose truncated pages name no new next marker (the same again, two in turn)
// or none ends the block's set-up with one failure after a few pages. The store's switch stops
// after 30 such pages, so a walk that does not check its markers ends too, without the error.
TEST_F(WfsCloudBlockTest, ASliceListingThatDoesNotMoveOnFailsTheSetUp) {
    const std::string s0 = bytesOf(10, 8), s1 = bytesOf(10, 9);
    seed({{"12/0", s0}, {"12/1", s1}, {"12/0_1001.meta", metaOf(s0)}, {"12/1_1001.meta", metaOf(s1)}});
    const std::string prefix = std::string(kDir) + "12/";
    using wirax::testing::ListingService;
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        // Every page is asked for after the listing's own one-key status probe of the slices'
        // directory, which takes the switch's next marker: the walk sees every second marker,
        // so two markers in turn reach it as the same marker again.
        const auto& walked = c.markers.size() == 2 ? wirax::testing::stuckMarkerCases().front() : c;
        // The switch goes on after the objects are stored, and each case replaces the previous
        // one. "0" and "1" are the slice names from which the case makes its markers.
        ASSERT_TRUE(emulator().configure(
            wirax::testing::objectStoreMarkerSwitch("test-bucket", prefix, c.markersUnder(prefix, "0", "1"))));
        clearJournal();
        auto status = block(12, 1001, 20)->init();
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
        EXPECT_NE(status->toString().find(walked.says(ListingService::ObjectStore)), std::string::npos)
            << status->toString();
        int pages = 0;
        // Listings are told apart by the prefix in their query; each match adds one, since the
        // condition counts as 0 or 1.
        for (const auto& request : seen())
            pages += request.method == "GET" && request.path.find("prefix=") != std::string::npos;
        // With the probe of the block's status, which takes the first marker, and each page's
        // probe.
        EXPECT_EQ(pages, 1 + 2 * walked.pages(ListingService::ObjectStore));
    }
}

TEST_F(WfsCloudBlockTest, ReadsRawChecksumsOfOneMetaObject) {
    const std::string data = bytesOf(2560, 7);  // 5 chunks: meta of 27 bytes
    seedNormal(12, 1001, data);
    auto b = block(12, 1001, 2560);
    ASSERT_TRUE(b->init()->ok());
    char sums[12];
    // Five chunks give 7 + 5 * 4 = 27 bytes. The sum of chunk 2 starts at 7 + 2 * 4 = 15, and
    // three sums take 12 bytes, up to the end of the file.
    ASSERT_TRUE(b->readChecksumData(sums, 2, 3)->ok());
    EXPECT_EQ(std::string(sums, 12), metaOf(data).substr(15, 12));
    // Chunks 3 to 5 would end at 7 + 6 * 4 = 31, past the 27 bytes of the file, so the request is
    // refused as a bad range.
    auto beyond = b->readChecksumData(sums, 3, 3);
    EXPECT_EQ(static_cast<int>(beyond->getCode()), 30004);
    EXPECT_EQ(beyond->getMessage(), "Request chunkIndex 3 chunkCount 3 exceeds total crc file size 27");

    const std::string s = bytesOf(10, 8);
    // The sums of a composed block are spread over one meta object per slice, so no single run of
    // raw checksums exists and the call is refused with a code of its own.
    seed({{"13/0", s}, {"13/1", s}, {"13/0_1001.meta", metaOf(s)}, {"13/1_1001.meta", metaOf(s)}});
    auto composed = block(13, 1001, 20);
    ASSERT_TRUE(composed->init()->ok());
    auto refused = composed->readChecksumData(sums, 0, 1);
    EXPECT_EQ(static_cast<int>(refused->getCode()), 30003);
    EXPECT_EQ(refused->getMessage(), "Cannot get raw checksum data for composed block with 2 slices");
}

TEST_F(WfsCloudBlockTest, VerifierChecksTheMetaObjectsBeforeAnyData) {
    const std::string data = bytesOf(1300, 9);
    struct Case {
        std::string name;
        std::map<std::string, std::string> objects;  // below .tqrdata/20/ or 20 itself
        std::string message;
    };
    std::string badHeader = metaOf(data);
    badHeader[5] = 0x04;  // 1024 bytes per checksum
    // The lengths are checked both ways. 1300 bytes need 19 bytes of meta: cut to 15 it holds two
    // sums, and with four bytes added it holds one too many. The slice case shows that a single
    // missing meta object is enough to refuse the whole block.
    for (const auto& c : std::vector<Case>{
             {"no meta", {{"20", data}}, "Failed to find meta file for block 20"},
             {"meta one sum short", {{"20", data}, {"20_1001.meta", metaOf(data).substr(0, 15)}}, "Crc file"},
             {"meta one sum long", {{"20", data}, {"20_1001.meta", metaOf(data) + "abcd"}}, "Crc file"},
             {"header of 1024-byte chunks", {{"20", data}, {"20_1001.meta", badHeader}}, "Invalid crc file header"},
             {"slice without meta",
              {{"20/0", data}, {"20/1", data}, {"20/0_1001.meta", metaOf(data)}},
              "Failed to find meta file for block 20 slice 1"},
         }) {
        // The cases share id 20, once as an object and once as a directory, so what the previous
        // case stored must go first.
        ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
        seed(c.objects);
        // Two slices of 1300 bytes each need a record of 2600.
        const int64_t size = c.name == "slice without meta" ? 2600 : 1300;
        auto v = verifier(20, 1001, size);
        auto status = v->init();
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << c.name << ": " << status->toString();
        EXPECT_NE(status->getMessage().find(c.message), std::string::npos) << c.name << ": " << status->getMessage();
    }
}

TEST_F(WfsCloudBlockTest, VerifiedReadsReturnTheBytesOfEveryRange) {
    const std::string data = bytesOf(2000, 10);
    seedNormal(30, 1001, data);
    auto v = verifier(30, 1001, 2000);
    ASSERT_TRUE(v->init()->ok());
    struct Case {
        int64_t offset, length;
    };
    // A checksum covers a whole chunk, so the verifier has to fetch more than was asked for and
    // return the part wanted. 100+100 lies inside chunk 0, 511+2 touches chunks 0 and 1 with one
    // byte each, and 1536+464 is the short last chunk.
    for (const auto& c : std::vector<Case>{{100, 100}, {512, 1024}, {1536, 464}, {0, 2000}, {1999, 1}, {511, 2}}) {
        std::string out(static_cast<size_t>(c.length), '#');
        clearJournal();
        auto status = v->pread(out.data(), c.offset, c.length);
        ASSERT_TRUE(status->ok()) << c.offset << " " << status->toString();
        EXPECT_EQ(out, data.substr(c.offset, c.length)) << c.offset;
        EXPECT_EQ(requests(), 2) << "one read of the checksums, one of the data";
    }
    std::string out(10, '#');
    // 1995 + 10 = 2005 passes the block's end, so the range error comes out and not a checksum
    // error.
    EXPECT_EQ(static_cast<int>(v->pread(out.data(), 1995, 10)->getCode()), 30004);
}

TEST_F(WfsCloudBlockTest, VerifierFindsACorruptedByteInAnyChunk) {
    const std::string data = bytesOf(2000, 11);  // chunks 0-2 whole, chunk 3 of 464 bytes
    // The positions are the first byte of the block, one inside a chunk, the last byte of a whole
    // chunk, the first byte of the partial chunk and the last byte of the block.
    for (int64_t corrupt : {0, 700, 1535, 1536, 1999}) {
        std::string stored = data;
        stored[corrupt] ^= 0x01;
        emulator().reset();
        // The meta object is made from the healthy data, so exactly one chunk disagrees with its
        // sum.
        seedNormal(40, 1001, stored, &data);
        auto v = verifier(40, 1001, 2000);
        ASSERT_TRUE(v->init()->ok());
        struct Read {
            int64_t offset, length;
        };
        // Integer division rounds down to the start of the chunk: 700 gives 512 and 1999 gives
        // 1536.
        const int64_t chunk = corrupt / 512 * 512;
        // Reads the whole block, just the damaged chunk (464 bytes when it is the last one), and
        // the damaged byte alone. The last read must still fail, because its chunk is checked as a
        // whole.
        for (const auto& r :
             std::vector<Read>{{0, 2000}, {chunk, std::min<int64_t>(512, 2000 - chunk)}, {corrupt, 1}}) {
            std::string out(static_cast<size_t>(r.length), '#');
            clearJournal();
            auto status = v->pread(out.data(), r.offset, r.length);
            EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << "corrupt " << corrupt << " read " << r.offset;
            EXPECT_EQ(status->getMessage(), "Verify checksum failed");
            EXPECT_EQ(requests(), 6) << "three attempts of two reads";
        }
        // A range that does not touch the corrupted chunk reads.
        const int64_t clean = chunk == 0 ? 1536 : 0;
        std::string out(100, '#');
        EXPECT_TRUE(v->pread(out.data(), clean, 100)->ok()) << corrupt;
        // The unverified asynchronous read hands the stored bytes over as they are.
        std::string raw(2000, '#');
        ASSERT_TRUE(fluxcoro::coro::syncAwait(v->asyncRead(raw.data(), 0, 2000))->ok());
        EXPECT_EQ(raw, stored);
        // Every read form of the block seen as verified checks, the asynchronous one included.
        WfsVerifiedCloudBlock verified(v);
        // The buffer is used again for the 100-byte read below, and at its smallest, 2000 - 1536 =
        // 464, it is still large enough.
        std::string checked(static_cast<size_t>(2000 - chunk), '#');
        auto status = fluxcoro::coro::syncAwait(verified.asyncRead(checked.data(), chunk, 2000 - chunk));
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << "corrupt " << corrupt;
        EXPECT_EQ(status->getMessage(), "Verify checksum failed");
        EXPECT_EQ(static_cast<int>(verified.read(checked.data(), corrupt, 1)->getCode()), 30005);
        ASSERT_TRUE(fluxcoro::coro::syncAwait(verified.asyncRead(checked.data(), clean, 100))->ok());
        EXPECT_EQ(checked.substr(0, 100), data.substr(clean, 100));
    }
}

TEST_F(WfsCloudBlockTest, VerifiesEachSliceAgainstItsOwnMetaObject) {
    const std::string s0 = bytesOf(1000, 12), s1 = bytesOf(1000, 13);
    std::string bad1 = s1;
    // Byte 50 of slice 1 is byte 1050 of the block. Chunks are counted anew in each slice, so the
    // damaged chunk covers block bytes 1000 to 1511.
    bad1[50] ^= 0x20;
    seed({{"50/0", s0}, {"50/1", bad1}, {"50/0_1001.meta", metaOf(s0)}, {"50/1_1001.meta", metaOf(s1)}});
    auto v = verifier(50, 1001, 2000);
    ASSERT_TRUE(v->init()->ok());
    std::string out(300, '#');
    EXPECT_TRUE(v->pread(out.data(), 700, 300)->ok());
    EXPECT_EQ(out, s0.substr(700, 300));
    std::string across(200, '#');
    // 900+200 reaches into slice 1 up to byte 1099 and meets the damaged chunk, so the good half
    // from slice 0 does not make it succeed.
    EXPECT_EQ(static_cast<int>(v->pread(across.data(), 900, 200)->getCode()), 30005);
    std::string tail(100, '#');
    // Bytes 1900 to 1999 are bytes 900 to 999 of slice 1, in its second chunk, which is intact.
    ASSERT_TRUE(v->pread(tail.data(), 1900, 100)->ok());
    EXPECT_EQ(tail, s1.substr(900, 100));
}

// A composed block of 1300 bytes whose one slice holds more (a truncated block's): its meta
// object covers either the whole slice or the block's bytes alone, and reads check the chunk
// holding the block's end, partial within the block, against the CRC stored for it.
TEST_F(WfsCloudBlockTest, VerifiesABlockWhoseSliceHoldsMoreThanIt) {
    struct Read {
        int64_t offset, length;
    };
    const std::vector<Read> reads{{0, 1300}, {1024, 276}, {1200, 100}, {1299, 1}, {0, 100}, {512, 512}};
    // The block ends inside chunk 2, which starts at 1024. With the meta over the slice, that
    // chunk's sum covers 512 bytes for a slice of 2000 or 1536 and 376 for one of 1400; with the
    // meta over the block it covers 276. The verifier has to find the right span each time.
    for (size_t sliceSize : {2000, 1400, 1536}) {
        for (bool metaOverSlice : {true, false}) {
            const std::string slice = bytesOf(sliceSize, 14);
            const std::string meta = metaOf(metaOverSlice ? slice : slice.substr(0, 1300));
            const std::string name = std::to_string(sliceSize) +
                                     (metaOverSlice ? "-byte slice, meta over it" : "-byte slice, meta over 1300");
            // Healthy data reads whole.
            ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
            seed({{"60/0", slice}, {"60/0_1001.meta", meta}});
            auto v = verifier(60, 1001, 1300);
            auto status = v->init();
            ASSERT_TRUE(status->ok()) << name << ": " << status->toString();
            for (const auto& r : reads) {
                std::string out(static_cast<size_t>(r.length), '#');
                status = v->pread(out.data(), r.offset, r.length);
                ASSERT_TRUE(status->ok()) << name << " read " << r.offset << ": " << status->toString();
                EXPECT_EQ(out, slice.substr(r.offset, r.length)) << name << " read " << r.offset;
            }
            // A corrupted byte of the block, in a whole chunk or in the partial last one, fails
            // every read of its chunk; the other chunks still read.
            for (int64_t corrupt : {700, 1024, 1299}) {
                std::string stored = slice;
                stored[corrupt] ^= 0x01;
                ASSERT_EQ(emulator().request("POST", "/__control/reset").status, 200);
                seed({{"60/0", stored}, {"60/0_1001.meta", meta}});
                auto bad = verifier(60, 1001, 1300);
                ASSERT_TRUE(bad->init()->ok()) << name;
                const int64_t chunk = corrupt / 512 * 512;
                // For chunk 1024 the second read is cut to 1300 - 1024 = 276 bytes, since a longer
                // one would pass the block's end and fail as a range error.
                for (const auto& r :
                     std::vector<Read>{{0, 1300}, {chunk, std::min<int64_t>(512, 1300 - chunk)}, {corrupt, 1}}) {
                    std::string out(static_cast<size_t>(r.length), '#');
                    status = bad->pread(out.data(), r.offset, r.length);
                    EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << name << " corrupt " << corrupt;
                    EXPECT_EQ(status->getMessage(), "Verify checksum failed") << name << " corrupt " << corrupt;
                }
                const int64_t clean = chunk == 0 ? 512 : 0;
                std::string out(100, '#');
                EXPECT_TRUE(bad->pread(out.data(), clean, 100)->ok()) << name << " corrupt " << corrupt;
            }
        }
    }
}

}  // namespace

namespace {

// Copies and truncation of blocks, checked on the stored objects themselves.
class WfsCloudBlockEditTest : public WfsCloudBlockTest {
protected:
    // The bytes of an object below .tqrdata, or "<missing>".
    std::string stored(const std::string& key) {
        auto doc = state();
        const std::string full = std::string(kDir) + key;
        const auto& objects = (*doc)["buckets"]["test-bucket"];
        // A missing key is looked for first, because rapidjson must not be indexed with it.
        // Returning a marker text lets a test state absence as an ordinary expected value.
        if (!objects.HasMember(full.c_str())) return "<missing>";
        const int64_t size = objects[full.c_str()]["size"].GetInt64();
        // This block is only a way to reach readBackendFile. It is never set up, and its id plays
        // no part, as the full path is given.
        auto reader = block(1, 1, 1);
        auto bytes = reader->readBackendFile(text("kvy://test-bucket/" + full), 0, size);
        return bytes ? *bytes : "<unreadable>";
    }
};

TEST_F(WfsCloudBlockEditTest, TruncatingANormalBlockRewritesItsMetaObject) {
    const std::string data = bytesOf(2000, 20);
    struct Case {
        int64_t length;
        int dataGets;  // reads of the partial chunk's bytes
    };
    // A cut inside a chunk needs that chunk's bytes for a new sum: at 1000, bytes 512 to 999 are
    // read again. At 1024 and at 0 the kept sums are whole and no data is read. 2000 cuts nothing,
    // but its last chunk is a partial one of 464 bytes, so one read is expected.
    for (const auto& c : std::vector<Case>{{1000, 1}, {1024, 0}, {1, 1}, {0, 0}, {2000, 1}}) {
        ASSERT_TRUE(emulator().reset());
        seedNormal(60, 1001, data);
        auto b = block(60, 1001, 2000);
        ASSERT_TRUE(b->init()->ok());
        clearJournal();
        auto status = b->truncate(c.length, 1002);
        ASSERT_TRUE(status->ok()) << c.length << " " << status->toString();
        // Counted before stored() is called, because stored() fetches objects too, the data object
        // among them, and would add to the number.
        int dataReads = 0;
        for (const auto& request : seen()) {
            const std::string path = request.path.substr(0, request.path.find('?'));
            // The journal holds the path with its inner slashes as %2F. Comparing the whole path
            // keeps the meta objects, whose names begin the same way, out of the count.
            dataReads += request.method == "GET" && path == "/test-bucket/data%2F.tqrdata%2F60";
        }
        EXPECT_EQ(dataReads, c.dataGets) << c.length;
        EXPECT_EQ(stored("60_1002.meta"), metaOf(data.substr(0, c.length))) << c.length;
        EXPECT_EQ(stored("60_1001.meta"), "<missing>") << c.length;
        EXPECT_EQ(stored("60"), data) << "the data object is left as it was";
        // A block of the new identity reads back verified.
        auto v = verifier(60, 1002, c.length);
        ASSERT_TRUE(v->init()->ok()) << c.length;
        std::string out(static_cast<size_t>(c.length), '#');
        EXPECT_TRUE(v->pread(out.data(), 0, c.length)->ok()) << c.length;
        EXPECT_EQ(out, data.substr(0, c.length));
    }
}

TEST_F(WfsCloudBlockEditTest, TruncatingAComposedBlockKeepsWholeSlicesAndRewritesTheCutOne) {
    const std::string s0 = bytesOf(1000, 21), s1 = bytesOf(1000, 22);
    struct Case {
        int64_t length;
        std::map<std::string, std::string> expected;  // key below 61/ -> bytes or "<missing>"
    };
    // At 1500 slice 0 is kept whole: its sums appear under the new stamp and the old meta object
    // stays, while slice 1 is cut to 500 bytes and its old meta object goes. At 1000 the cut falls
    // between the slices, so slice 1 gets no new meta object and keeps its old one. At 0 no slice
    // gets a new one.
    for (const auto& c : std::vector<Case>{
             {1500,
              {{"0_1002.meta", metaOf(s0)},
               {"0_1001.meta", metaOf(s0)},
               {"1_1002.meta", metaOf(s1.substr(0, 500))},
               {"1_1001.meta", "<missing>"}}},
             {1000, {{"0_1002.meta", metaOf(s0)}, {"1_1002.meta", "<missing>"}, {"1_1001.meta", metaOf(s1)}}},
             {0, {{"0_1002.meta", "<missing>"}, {"0_1001.meta", metaOf(s0)}, {"1_1001.meta", metaOf(s1)}}},
             {2000, {{"0_1002.meta", metaOf(s0)}, {"1_1002.meta", metaOf(s1)}}}}) {
        ASSERT_TRUE(emulator().reset());
        seed({{"61/0", s0}, {"61/1", s1}, {"61/0_1001.meta", metaOf(s0)}, {"61/1_1001.meta", metaOf(s1)}});
        auto b = block(61, 1001, 2000);
        ASSERT_TRUE(b->init()->ok());
        auto status = b->truncate(c.length, 1002);
        ASSERT_TRUE(status->ok()) << c.length << " " << status->toString();
        for (const auto& [key, bytes] : c.expected) EXPECT_EQ(stored("61/" + key), bytes) << c.length << " " << key;
        // After a cut to 0 there is no meta object of generation 1002, so a verifier would have
        // nothing to check against.
        if (c.length == 0) continue;
        auto v = verifier(61, 1002, c.length);
        ASSERT_TRUE(v->init()->ok()) << c.length;
        std::string out(static_cast<size_t>(c.length), '#');
        EXPECT_TRUE(v->pread(out.data(), 0, c.length)->ok()) << c.length;
        EXPECT_EQ(out, (s0 + s1).substr(0, static_cast<size_t>(c.length)));
    }
}

TEST_F(WfsCloudBlockEditTest, RefusesTruncationsThatWouldStoreWrongChecksums) {
    const std::string data = bytesOf(2000, 23);
    std::string otherChunk = metaOf(data);
    otherChunk[5] = 0x04;  // 1024 bytes per checksum
    struct Case {
        const char* name;
        std::map<std::string, std::string> objects;
        int64_t blockLength, length;
        int code;
        std::string message;
    };
    // Code 30004 stands for a length that cannot be met, 30005 for a meta object that is missing
    // or does not fit. In the last case 2050 is below the recorded 2100, yet the slices hold 2000
    // bytes, so the recorded size alone is not enough to decide.
    for (const auto& c : std::vector<Case>{
             {"longer than the block",
              {{"62", data}, {"62_1001.meta", metaOf(data)}},
              2000,
              2001,
              30004,
              "Cannot truncate"},
             {"negative", {{"62", data}, {"62_1001.meta", metaOf(data)}}, 2000, -1, 30004, "Cannot truncate"},
             {"header of 1024-byte chunks",
              {{"62", data}, {"62_1001.meta", otherChunk}},
              2000,
              1000,
              30005,
              "Invalid old crc file"},
             {"no meta object", {{"62", data}}, 2000, 1000, 30005, "Failed to find old crc file"},
             {"past the last slice",
              {{"62/0", data}, {"62/0_1001.meta", metaOf(data)}},
              2100,
              2050,
              30004,
              "its slices hold 2000 bytes"},
         }) {
        ASSERT_TRUE(emulator().reset());
        seed(c.objects);
        auto b = block(62, 1001, c.blockLength);
        ASSERT_TRUE(b->init()->ok()) << c.name;
        auto status = b->truncate(c.length, 1002);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << c.name << ": " << status->toString();
        EXPECT_NE(status->getMessage().find(c.message), std::string::npos) << c.name << ": " << status->getMessage();
        // A refusal must leave no meta object under the new stamp, or a later reader of that
        // generation would take it for valid.
        EXPECT_EQ(stored("62_1002.meta"), "<missing>") << c.name;
    }
}

TEST_F(WfsCloudBlockEditTest, NamesTheNewMetaObjectAfterTheLastStamp) {
    struct Case {
        std::string oldPath, oldStamp;
        int64_t newStamp;
        std::string expected;  // "" for none
    };
    // Just the stamp in the file name may change. The second path has "_7" in a directory as well,
    // which must stay, and the third has no stamp to replace, so the result is null.
    for (const auto& c :
         std::vector<Case>{{"kvy://b/d/.tqrdata/42_7.meta", "7", 8, "kvy://b/d/.tqrdata/42_8.meta"},
                           {"kvy://b/backup_7/.tqrdata/42_7.meta", "7", 8, "kvy://b/backup_7/.tqrdata/42_8.meta"},
                           {"kvy://b/d/.tqrdata/42.meta", "7", 8, ""}}) {
        auto name = WfsCloudBlock::getNewCrcFilename(text(c.oldPath), text(c.oldStamp), c.newStamp);
        // Null is turned into an empty text so that one comparison serves both outcomes.
        EXPECT_EQ(name ? *name : std::string(), c.expected) << c.oldPath;
    }
}

TEST_F(WfsCloudBlockEditTest, CopiesABlockUnderAnotherName) {
    const std::string data = bytesOf(1300, 24), s0 = bytesOf(700, 25);
    seed({{"70", data}, {"70_1001.meta", metaOf(data)}, {"71", data}, {"72/0", s0}, {"72/0_1001.meta", metaOf(s0)}});
    struct Case {
        int64_t id;
        std::string name;
        std::map<std::string, std::string> expected;
    };
    // Block 71 has no meta object: its copy succeeds and has none either. Block 72 is composed, so
    // its slice and the slice's meta object are copied into a directory of the new name. The
    // generation in the meta names stays 1001.
    for (const auto& c : std::vector<Case>{{70, "77", {{"77", data}, {"77_1001.meta", metaOf(data)}}},
                                           {71, "78", {{"78", data}, {"78_1001.meta", "<missing>"}}},
                                           {72, "79", {{"79/0", s0}, {"79/0_1001.meta", metaOf(s0)}}}}) {
        auto b = block(c.id, 1001, c.id == 72 ? 700 : 1300);
        ASSERT_TRUE(b->init()->ok());
        auto status = b->copyTo(text(c.name));
        ASSERT_TRUE(status->ok()) << c.id << " " << status->toString();
        for (const auto& [key, bytes] : c.expected) EXPECT_EQ(stored(key), bytes) << c.id << " " << key;
    }
    EXPECT_EQ(stored("70"), data) << "the source stays";
}

}  // namespace
