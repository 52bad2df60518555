// Writes of the object-store adapter end to end against the object-store emulator in both
// dialects: whole-object puts from memory and local files, the steps of a multipart upload,
// and the bodies and files that must be refused before anything is sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coroutine/fluxcoro/SyncAwait.h"
#include "testing/cpp/S3rverSuite.h"
#include "testing/cpp/ScratchDir.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendDigest.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoObjectPartInfo.h"
#include "wirax-store/core/memory/WdoPage.h"

namespace {

// Request fields are shared strings, so an absent value (nullptr) and an empty text are two
// different inputs. This builds the present kind; the tests write nullptr themselves where a value
// is to be missing.
std::shared_ptr<std::string> wtext(const std::string& value) { return wfs_backend_testing::text(value); }

// Checks compare two views of a write: what the emulator holds afterwards, read through state(),
// and which requests reached it, read through the journal. What the adapter reports about itself
// is checked separately from both.
class WfsKvyBackendWritesTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    // The defaults are the answer for an absent key: found is false and the rest is zero or empty,
    // so tests look at found before they read the other fields.
    struct Stored {
        bool found = false;
        int64_t size = 0;
        std::string md5;
        std::map<std::string, std::string> headers;
    };
    // Reads a fresh state document on each call. The references bucket and obj point into doc, so
    // everything is copied into the result before doc goes out of scope.
    static Stored stored(const std::string& key) {
        auto doc = state();
        Stored out;
        const auto& bucket = (*doc)["buckets"]["test-bucket"];
        // Membership is tested first because rapidjson's operator[] must not be used to look up a
        // name that is missing.
        if (!bucket.HasMember(key.c_str())) return out;
        const auto& obj = bucket[key.c_str()];
        out.found = true;
        out.size = obj["size"].GetInt64();
        out.md5 = obj["md5"].GetString();
        for (const auto& h : obj["headers"].GetObject()) out.headers[h.name.GetString()] = h.value.GetString();
        return out;
    }
    // Lists the uploads of the whole emulator, not those of one key. A comparison with an exact
    // list therefore holds only while no other upload is open.
    static std::vector<std::string> openUploads() {
        auto doc = state();
        std::vector<std::string> ids;
        for (const auto& u : (*doc)["uploads"].GetObject()) ids.emplace_back(u.name.GetString());
        return ids;
    }
    // Headers of the requests that reached the bucket since the last clearJournal.
    std::vector<std::map<std::string, std::string>> sentHeaders() {
        // Keeps the journal's order, so element i belongs to element i of seen(). Tests that pair
        // the two must not send a request between the calls.
        std::vector<std::map<std::string, std::string>> all;
        for (const auto& entry : seen()) all.push_back(entry.headers);  // names lower-cased
        return all;
    }
    // Any dialect other than "kvy" gets the Amazon prefix.
    static std::string prefixOf(const std::string& dialect) { return dialect == "kvy" ? "x-kvy-" : "x-amz-"; }

    std::string writeFile(const std::string& name, const std::string& bytes) { return scratch.write(name, bytes); }

    // googletest builds a new fixture object for each test, so tests do not share this member or
    // the files written through it.
    wirax::testing::ScratchDir scratch;
};

// Each name also serves as the URL scheme: the tests build their object URLs as dialect +
// "://test-bucket/...".
const std::vector<std::string> kWriteDialects = {"kvy", "s3"};

TEST_F(WfsKvyBackendWritesTest, PutStoresExactlyTheBodyItNames) {
    const std::string fileBytes = "0123456789abcdef";
    const std::string file = writeFile("body", fileBytes);
    const std::string memory = "block bytes in memory";
    // Of storageClass only empty or not empty counts: the text that is sent comes from klass,
    // since the two dialects spell the same class differently. The checksum is passed on as
    // written.
    struct Case {
        std::string name;
        bool fromFile;
        int64_t offset, length;
        std::string storageClass, checksum;
        std::string expected;
    };
    // The file range row takes offset 3 and length 4 of "0123456789abcdef", which is "3456". The
    // first memory row has length 21, the full size of "block bytes in memory", and the second
    // cuts it to its first 5 bytes.
    const std::vector<Case> cases{
        {"memory", false, 0, 21, "", "", memory},   {"memory prefix", false, 0, 5, "", "", "block"},
        {"file range", true, 3, 4, "", "", "3456"}, {"whole file", true, 0, 16, "IA", "12345", fileBytes},
        {"empty", false, 0, 0, "", "", ""},
    };
    for (const auto& dialect : kWriteDialects) {
        auto store = backend(dialect);
        const std::string klass = dialect == "kvy" ? "IA" : "STANDARD_IA";
        for (const auto& c : cases) {
            SCOPED_TRACE(dialect + " " + c.name);
            // The address difference gives the case's index, 0 to 4, which works because c is a
            // reference into the vector. Each dialect and case thus has its own key, and an object
            // left by an earlier case cannot satisfy a later check.
            const std::string key = "data/put/" + dialect + "/" + std::to_string(&c - cases.data());
            // The constructor takes the length before the offset, while Case lists the offset
            // first. Both are int64_t, so swapped arguments would still compile. The data pointer
            // set below is a raw one and does not keep its bytes alive; memory outlives the
            // request.
            auto request = std::make_shared<WfsBePutRequest>(
                wtext(dialect + "://test-bucket/" + key), c.fromFile ? wtext(file) : nullptr, c.length, c.offset,
                wtext(c.storageClass.empty() ? "" : klass), wtext(c.checksum));
            // Memory is ignored when a file is named.
            request->data = c.fromFile ? "ignored" : memory.data();
            clearJournal();
            auto status = store->put(request);
            ASSERT_TRUE(status->ok()) << status->toString();
            auto sent = seen();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].method, "PUT");
            // This also covers the empty case: a length of 0 still produces one PUT, with a body
            // of 0 bytes.
            EXPECT_EQ(sent[0].bodySize, c.length);
            auto headers = sentHeaders()[0];
            // An empty class or checksum must leave the header out altogether; a header sent with
            // an empty value would make this count 1.
            EXPECT_EQ(headers.count(prefixOf(dialect) + "storage-class"), c.storageClass.empty() ? 0u : 1u);
            EXPECT_EQ(headers.count(prefixOf(dialect) + "meta-hash-crc32ecma"), c.checksum.empty() ? 0u : 1u);
            auto object = stored(key);
            ASSERT_TRUE(object.found);
            // The digest is computed here from the expected bytes, so a body of the right length
            // taken from the wrong offset or source is caught too.
            EXPECT_EQ(object.md5, wfs_backend_testing::md5Hex(c.expected));
            if (dialect == "kvy") {
                // put hands the store's CRC-64 back through the request object. Only its presence
                // is checked here, not its value.
                ASSERT_TRUE(request->crc64);
                EXPECT_FALSE(request->crc64->empty());
            }
        }
    }
}

TEST_F(WfsKvyBackendWritesTest, BodiesThatDoNotFitAreRefusedBeforeAnythingIsSent) {
    auto store = backend();
    const std::string url = "kvy://test-bucket/data/refused";
    const std::string four = "abcd";
    // data is a raw pointer without a size, so a put cannot tell whether length runs past the
    // memory. That is why the row for a length larger than the data appears only among the part
    // cases below.
    struct PutCase {
        std::string name;
        std::shared_ptr<std::string> localFile;
        const char* data;
        int64_t offset, length;
        std::string message;
    };
    // The empty file name row also supplies valid memory: an empty name is an error and must not
    // fall back to data. In the negative offset row the message must concern the offset, not the
    // file.
    for (const auto& c : std::vector<PutCase>{
             {"negative length", nullptr, four.data(), 0, -1, "write length -1 is negative"},
             {"no bytes", nullptr, nullptr, 0, 4, "no data to write"},
             {"empty file name", wtext(""), four.data(), 0, 4, "local file name is empty"},
             {"negative offset", wtext("/etc/hostname"), nullptr, -2, 1, "local file offset -2 is negative"},
         }) {
        SCOPED_TRACE(c.name);
        auto request = std::make_shared<WfsBePutRequest>(wtext(url), c.localFile, c.length, c.offset, nullptr, nullptr);
        request->data = c.data;
        clearJournal();
        auto status = store->put(request);
        // In these tests 30004 goes with requests refused for their arguments before sending,
        // while 30005 goes with unusable local files and refusals by the store.
        EXPECT_EQ(static_cast<int>(status->getCode()), 30004);
        EXPECT_EQ(status->getMessage(), c.message);
        EXPECT_FALSE(request->crc64);
        EXPECT_EQ(requests(), 0);
    }

    // uploadId starts out null and initUpload fills this very variable through the request, so the
    // variable has to outlive the request. A real upload is opened so that the part cases below
    // can fail only because of their bodies.
    std::shared_ptr<std::string> uploadId;
    ASSERT_TRUE(
        store->initUpload(std::make_shared<WfsBeInitUploadRequest>(wtext(url), uploadId, nullptr, nullptr, nullptr))
            ->ok());
    // page comes last and has a default, so the rows that do not need one can leave it out of
    // their braces.
    struct PartCase {
        std::string name;
        std::shared_ptr<std::string> data, localFile;
        int64_t length;
        std::string message;
        std::shared_ptr<WdoPageData> page = nullptr;
    };
    // Data and page both know their size, so 5 bytes asked of 4 can be refused, with the same
    // message for either. The row with neither source uses length 0 to show that even an empty
    // part must name where its bytes come from.
    for (const auto& c : std::vector<PartCase>{
             {"longer than its data", wtext(four), nullptr, 5, "write length 5 exceeds the 4 bytes of data"},
             {"longer than its page", nullptr, nullptr, 5, "write length 5 exceeds the 4 bytes of data",
              std::make_shared<WdoPageData>(4)},
             {"neither data nor file", nullptr, nullptr, 0, "a part needs data or a local file"},
             {"negative length", wtext(four), nullptr, -4, "write length -4 is negative"},
             {"empty file name", nullptr, wtext(""), 4, "local file name is empty"},
         }) {
        SCOPED_TRACE(c.name);
        // A non-null starting text makes a stray write visible: a refused part must leave "before"
        // in place.
        std::shared_ptr<std::string> etag = wtext("before");
        auto request = std::make_shared<WfsBeUploadPartRequest>(wtext(url), uploadId, c.data, c.length, 1, etag);
        request->localFile = c.localFile;
        request->page = c.page;
        clearJournal();
        auto status = store->uploadPart(request);
        EXPECT_EQ(static_cast<int>(status->getCode()), 30004);
        EXPECT_EQ(status->getMessage(), c.message);
        EXPECT_EQ(*etag, "before");
        EXPECT_EQ(requests(), 0);
    }

    // A URL the parser refuses sends nothing either.
    clearJournal();
    auto bad = std::make_shared<WfsBePutRequest>(wtext("kvy://test-bucket/da*ta/x"), nullptr, 4, 0, nullptr, nullptr);
    bad->data = four.data();
    EXPECT_EQ(static_cast<int>(store->put(bad)->getCode()), 23000);
    // The upload id is a valid one, so the refusal can come only from the URL. The code is 23000,
    // as for the put above, which keeps URL errors apart from body errors.
    EXPECT_EQ(
        static_cast<int>(
            store->abortUpload(std::make_shared<WfsBeAbortUploadRequest>(wtext("kvy://onlyid@test-bucket/x"), uploadId))
                ->getCode()),
        23000);
    EXPECT_EQ(requests(), 0);
}

TEST_F(WfsKvyBackendWritesTest, LocalFilesMustBeRegularFilesHoldingTheWholeRange) {
    auto store = backend();
    const std::string target = writeFile("target", "secret neighbour");
    // The link leads to a regular file of 16 bytes, enough for the 6 asked for. The refusal is
    // therefore due to the link itself and not to a short or missing target.
    const std::string link = scratch.path() + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = scratch.path() + "/fifo";
    // Opening a FIFO for reading in blocking mode waits until a writer appears, and none ever does
    // here. An adapter that opened it that way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string shortFile = writeFile("short", "0123456789");
    struct Case {
        std::string name, path;
        int64_t offset, length;
    };
    // The last row asks for bytes 4 to 24 of a 10-byte file. It must fail as a whole: storing the
    // 6 bytes that do exist would be a silent truncation.
    for (const auto& c : std::vector<Case>{{"symbolic link", link, 0, 6},
                                           {"fifo", fifo, 0, 6},
                                           {"directory", scratch.path(), 0, 6},
                                           {"missing", scratch.path() + "/none", 0, 6},
                                           {"shorter than the range", shortFile, 4, 20}}) {
        SCOPED_TRACE(c.name);
        const std::string key = "data/file/" + std::to_string(c.length) + c.name;
        auto request = std::make_shared<WfsBePutRequest>(wtext("kvy://test-bucket/" + key), wtext(c.path), c.length,
                                                         c.offset, nullptr, nullptr);
        auto status = store->put(request);
        EXPECT_FALSE(status->ok());
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
        EXPECT_FALSE(stored(key).found);
        EXPECT_FALSE(request->crc64);
    }
}

TEST_F(WfsKvyBackendWritesTest, MultipartUploadJoinsItsPartsInOrder) {
    const std::string fileBytes = "..file part..";
    const std::string file = writeFile("part", fileBytes);
    for (const auto& dialect : kWriteDialects) {
        SCOPED_TRACE(dialect);
        auto store = backend(dialect);
        const std::string key = "data/multi/" + dialect;
        const auto url = wtext(dialect + "://test-bucket/" + key);
        clearJournal();
        std::shared_ptr<std::string> uploadId;
        const std::string klass = dialect == "kvy" ? "Archive" : "GLACIER";
        auto init = std::make_shared<WfsBeInitUploadRequest>(url, uploadId, wtext(klass), wtext(""), nullptr);
        auto status = store->initUpload(init);
        ASSERT_TRUE(status->ok()) << status->toString();
        ASSERT_TRUE(uploadId);
        // Exactly one upload is open, and it carries the id handed back to the caller.
        ASSERT_EQ(openUploads(), std::vector<std::string>{*uploadId});

        const std::string first = "first part ", second = "second part and more";
        std::shared_ptr<std::string> etag1, etag2, etag3, etag4;
        auto part1 = std::make_shared<WfsBeUploadPartRequest>(url, uploadId, wtext(first), 11, 1, etag1);
        ASSERT_TRUE(store->uploadPart(part1)->ok());
        // Only the first `length` bytes of the data belong to the part.
        auto part2 = std::make_shared<WfsBeUploadPartRequest>(url, uploadId, wtext(second), 11, 2, etag2);
        // asyncUploadPart returns a lazy task; syncAwait runs it to its end and yields the same
        // kind of status as uploadPart.
        status = fluxcoro::coro::syncAwait(store->asyncUploadPart(part2));
        ASSERT_TRUE(status->ok()) << status->toString();
        // Offset 2 and length 6 of "..file part.." select "file p", so both ends of the file must
        // be left out.
        auto part3 = std::make_shared<WfsBeUploadPartRequest>(url, uploadId, nullptr, 6, 3, etag3);
        part3->localFile = wtext(file);
        part3->offset = 2;
        ASSERT_TRUE(store->uploadPart(part3)->ok());
        // An IO buffer page's memory: its first `length` bytes, too.
        auto page = std::make_shared<WdoPageData>(second.size());
        std::memcpy(page->data(), second.data(), second.size());
        auto part4 = std::make_shared<WfsBeUploadPartRequest>(url, uploadId, nullptr, 9, 4, etag4);
        part4->page = page;
        ASSERT_TRUE(store->uploadPart(part4)->ok());
        // The bytes each part should have sent: 11, 11, 6 and 9 of them. The second and fourth are
        // cut from the same text, "second part" and "second pa".
        const std::vector<std::string> bodies{first, second.substr(0, 11), fileBytes.substr(2, 6), second.substr(0, 9)};
        const std::vector<std::shared_ptr<std::string>> etags{etag1, etag2, etag3, etag4};

        auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
        for (size_t i = 0; i < bodies.size(); ++i) {
            ASSERT_TRUE(etags[i]);
            // The digest is searched for inside the etag, not compared with it, so characters
            // around it, such as quotes, do no harm.
            EXPECT_EQ(etags[i]->find(wfs_backend_testing::md5Hex(bodies[i])) != std::string::npos, true) << *etags[i];
            auto info = std::make_shared<WdoObjectPartInfo>();
            // Part numbers start at 1 and must match those used in the uploads above, hence i + 1.
            info->partNumber = static_cast<int32_t>(i + 1);
            info->size = static_cast<int64_t>(bodies[i].size());
            info->etag = etags[i];
            parts->push_back(info);
        }
        auto complete = std::make_shared<WfsBeCompleteUploadRequest>(url, uploadId, parts);
        status = store->completeUpload(complete);
        ASSERT_TRUE(status->ok()) << status->toString();
        if (dialect == "kvy") {
            ASSERT_TRUE(complete->crc64);
            EXPECT_FALSE(complete->crc64->empty());
        }

        auto object = stored(key);
        ASSERT_TRUE(object.found);
        // The digest covers all 37 bytes in part order, so a missing, repeated or swapped part
        // would change it.
        EXPECT_EQ(object.md5, wfs_backend_testing::md5Hex(bodies[0] + bodies[1] + bodies[2] + bodies[3]));
        EXPECT_EQ(object.headers[prefixOf(dialect) + "storage-class"], klass);
        EXPECT_TRUE(openUploads().empty());

        // One request per step; every part names the url encoding in the Kvy dialect.
        auto sent = seen();
        auto headers = sentHeaders();
        // Six requests: the initiation, four parts and the completion. The openUploads and stored
        // calls made in between must not appear in the journal, or this count would be off.
        ASSERT_EQ(sent.size(), bodies.size() + 2);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_NE(sent[0].path.find("uploads"), std::string::npos);
        // Index 0 is the initiation, so here the index in the journal equals the part number,
        // while the matching body sits at i - 1.
        for (size_t i = 1; i <= bodies.size(); ++i) {
            EXPECT_EQ(sent[i].method, "PUT");
            EXPECT_NE(sent[i].path.find("partNumber=" + std::to_string(i)), std::string::npos);
            EXPECT_EQ(sent[i].bodySize, static_cast<int64_t>(bodies[i - 1].size()));
            if (dialect == "kvy") {
                EXPECT_EQ(headers[i]["encoding-type"], "url");
            }
        }
        EXPECT_EQ(sent[bodies.size() + 1].method, "POST");
        EXPECT_EQ(headers[0].count(prefixOf(dialect) + "meta-hash-crc32ecma"), 0u) << "an empty checksum is not sent";
    }
}

TEST_F(WfsKvyBackendWritesTest, AnAnswerWithoutACrc64LeavesNoneToCompare) {
    // A writer compares the returned CRC-64 with its own: an answer that names none must not
    // read as some text, an empty one included.
    auto store = backend();
    // The switch belongs to the emulator and not to this store, so the last line of the test turns
    // it on again for tests that expect a checksum.
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"crc64": false})").status, 200);
    const auto url = wtext("kvy://test-bucket/data/no-crc");
    const std::string body = "bytes";
    auto put = std::make_shared<WfsBePutRequest>(url, nullptr, 5, 0, nullptr, nullptr);
    put->data = body.data();
    auto status = store->put(put);
    EXPECT_TRUE(status->ok()) << status->toString();
    // The dereference is evaluated only when the expectation fails, and then the pointer is not
    // null.
    EXPECT_FALSE(put->crc64) << *put->crc64;

    std::shared_ptr<std::string> uploadId, etag;
    ASSERT_TRUE(
        store->initUpload(std::make_shared<WfsBeInitUploadRequest>(url, uploadId, nullptr, nullptr, nullptr))->ok());
    auto part = std::make_shared<WfsBeUploadPartRequest>(url, uploadId, wtext(body), 5, 1, etag);
    ASSERT_TRUE(store->uploadPart(part)->ok());
    auto info = std::make_shared<WdoObjectPartInfo>();
    info->partNumber = 1;
    info->size = 5;
    info->etag = etag;
    auto complete = std::make_shared<WfsBeCompleteUploadRequest>(
        url, uploadId, std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>(1, info));
    status = store->completeUpload(complete);
    EXPECT_TRUE(status->ok()) << status->toString();
    EXPECT_FALSE(complete->crc64) << *complete->crc64;
    ASSERT_EQ(emulator().request("POST", "/__control/config", R"({"crc64": true})").status, 200);
}

TEST_F(WfsKvyBackendWritesTest, FailedStepsLeaveTheCallersTextsAsTheyWere) {
    auto store = backend();
    const auto url = wtext("kvy://test-bucket/data/failing");

    // A refused initiation leaves the caller's upload id alone.
    emulator().request("POST", "/__control/error", R"({"code": "AccessDenied", "method": "POST", "count": 1})");
    // The injected error has a count of 1, so it is used up by this initiation and the later one
    // on the same URL goes through.
    std::shared_ptr<std::string> uploadId = wtext("earlier");
    auto status = store->initUpload(std::make_shared<WfsBeInitUploadRequest>(url, uploadId, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_NE(status->getMessage().find("AccessDenied"), std::string::npos) << status->getMessage();
    EXPECT_EQ(*uploadId, "earlier");
    EXPECT_TRUE(openUploads().empty());

    // A part of an unknown upload: both forms give the same answer, one request each.
    std::shared_ptr<std::string> etag = wtext("kept");
    auto part = std::make_shared<WfsBeUploadPartRequest>(url, wtext("no-such-upload"), wtext("xyz"), 3, 1, etag);
    clearJournal();
    auto synchronous = store->uploadPart(part);
    auto lazy = fluxcoro::coro::syncAwait(store->asyncUploadPart(part));
    EXPECT_EQ(static_cast<int>(synchronous->getCode()), 30005);
    // The same request object serves both calls, so a difference between the answers can come only
    // from the two forms of the method.
    EXPECT_EQ(synchronous->getCode(), lazy->getCode());
    for (const auto& status : {synchronous, lazy})
        EXPECT_NE(status->getMessage().find("[EC]: NoSuchUpload"), std::string::npos) << status->getMessage();
    EXPECT_EQ(*etag, "kept");
    EXPECT_EQ(requests(), 2);

    // A task that is never awaited sends nothing.
    clearJournal();
    { auto dropped = store->asyncUploadPart(part); }
    EXPECT_EQ(requests(), 0);

    // An empty part list is sent as it is; the store's refusal comes back.
    ASSERT_TRUE(
        store->initUpload(std::make_shared<WfsBeInitUploadRequest>(url, uploadId, nullptr, nullptr, nullptr))->ok());
    // Cleared after the initiation, so the single request counted below is the completion. By then
    // uploadId holds a real id in place of "earlier".
    clearJournal();
    auto empty = std::make_shared<WfsBeCompleteUploadRequest>(
        url, uploadId, std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>());
    status = store->completeUpload(empty);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_FALSE(empty->crc64);
    // One request shows that the empty list was not refused locally, unlike the unfit bodies,
    // which never leave the adapter.
    EXPECT_EQ(requests(), 1);

    // Abort drops the upload; a second abort finds none.
    auto abort = std::make_shared<WfsBeAbortUploadRequest>(url, uploadId);
    ASSERT_TRUE(store->abortUpload(abort)->ok());
    EXPECT_TRUE(openUploads().empty());
    status = store->abortUpload(abort);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_NE(status->getMessage().find("NoSuchUpload"), std::string::npos) << status->getMessage();
}

// The same writes against s3rver, an independent S3 server, through an adapter on an
// s3:// backend URI. s3rver serves neither the part listing nor the abort.
class WfsKvyBackendWritesS3rverTest : public wirax::testing::S3rverSuite<WfsKvyBackendWritesS3rverTest> {
protected:
    // Builds a new adapter on each call. The endpoint is asked from the running server, and the s3
    // scheme in the URI given to init selects the dialect.
    std::shared_ptr<WfsKvyBackend> backend() {
        WdcBuiltinKinds::registerAll();
        auto c = std::make_shared<WdcStoreConfig>();
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.accessKeyId", "S3RVER"},
                                                                     {"fs.wdo.accessKeySecret", "S3RVER"},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.retry.count", "1"},
                                                                     {"fs.wdo.retry.interval.millisecond", "10"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"},
                                                                     {"fs.wdo.endpoint", server().endpoint()}})
            c->setString(k, v);
        auto made = std::make_shared<WfsKvyBackend>(c);
        auto status = made->init(wtext("s3://test-bucket/data"));
        // An ASSERT macro returns without a value, so it cannot be used in a function that returns
        // one. After a failed init the test is marked as failed but still gets the adapter.
        EXPECT_TRUE(status->ok()) << status->toString();
        return made;
    }
    // Asks for the size through the adapter's own head request. On failure it returns -1, which
    // equals no expected length, so the caller's comparison fails as well.
    int64_t lengthOf(WfsKvyBackend& store, const std::string& url) {
        auto head = std::make_shared<WfsBeHeadObjectRequest>();
        head->path = wtext(url);
        auto status = store.headObject(head);
        EXPECT_TRUE(status->ok()) << status->toString();
        return status->ok() ? head->fileStatus->length : -1;
    }
    wirax::testing::ScratchDir scratch;
};

TEST_F(WfsKvyBackendWritesS3rverTest, PutsAndMultipartUploadsAreAcceptedByAnIndependentServer) {
    auto store = backend();
    const std::string memory = "bytes from memory";
    auto fromMemory =
        std::make_shared<WfsBePutRequest>(wtext("s3://test-bucket/w/memory"), nullptr, 5, 0, nullptr, nullptr);
    fromMemory->data = memory.data();
    auto status = store->put(fromMemory);
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_EQ(lengthOf(*store, "s3://test-bucket/w/memory"), 5);
    // Length 4 at offset 6 of the 10-byte file is "6789", a range that ends exactly at the end of
    // the file.
    auto fromFile = std::make_shared<WfsBePutRequest>(wtext("s3://test-bucket/w/file"),
                                                      wtext(scratch.write("f", "0123456789")), 4, 6, nullptr, nullptr);
    ASSERT_TRUE(store->put(fromFile)->ok());
    EXPECT_EQ(lengthOf(*store, "s3://test-bucket/w/file"), 4);

    // s3rver refuses parts below 5 MiB except the last.
    const auto url = wtext("s3://test-bucket/w/multi");
    std::shared_ptr<std::string> uploadId;
    ASSERT_TRUE(
        store->initUpload(std::make_shared<WfsBeInitUploadRequest>(url, uploadId, nullptr, nullptr, nullptr))->ok());
    // Exactly 5 MiB, or 5242880 bytes, is the smallest size allowed for a part that is not the
    // last; the 4-byte tail may be smaller because it comes last.
    const auto big = wtext(std::string(5 * 1024 * 1024, 'a'));
    std::shared_ptr<std::string> etag1, etag2;
    ASSERT_TRUE(
        store->uploadPart(std::make_shared<WfsBeUploadPartRequest>(url, uploadId, big, 5 * 1024 * 1024, 1, etag1))
            ->ok());
    status = fluxcoro::coro::syncAwait(
        store->asyncUploadPart(std::make_shared<WfsBeUploadPartRequest>(url, uploadId, wtext("tail"), 4, 2, etag2)));
    ASSERT_TRUE(status->ok()) << status->toString();
    auto parts = std::make_shared<std::vector<std::shared_ptr<WdoObjectPartInfo>>>();
    for (const auto& [number, etag] :
         std::vector<std::pair<int, std::shared_ptr<std::string>>>{{1, etag1}, {2, etag2}}) {
        // size is left unset here, unlike in the emulator test; the completion must succeed with
        // the number and etag alone.
        auto info = std::make_shared<WdoObjectPartInfo>();
        info->partNumber = number;
        info->etag = etag;
        parts->push_back(info);
    }
    status = store->completeUpload(std::make_shared<WfsBeCompleteUploadRequest>(url, uploadId, parts));
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_EQ(lengthOf(*store, "s3://test-bucket/w/multi"), 5 * 1024 * 1024 + 4);
    // The upload is gone once completed: the server's refusal comes back as an IO error.
    EXPECT_EQ(static_cast<int>(
                  store->completeUpload(std::make_shared<WfsBeCompleteUploadRequest>(url, uploadId, parts))->getCode()),
              30005);
}

}  // namespace
