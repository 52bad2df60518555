// Multipart copy of the object-store adapter against the object-store emulator in both
// dialects: the parts and their ranges, the check of the store's part list (pages of it
// forged where the store would have to misbehave), and the abort on every failure after
// the upload was opened, signed with the caller's own credentials.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendDigest.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"
#include "wirax-store/core/WdoOperationOptions.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

std::shared_ptr<std::string> mtext(const std::string& value) { return wfs_backend_testing::text(value); }

class WfsKvyBackendMultipartCopyTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    void SetUp() override {
        WfsKvyBackendFixture::SetUp();
        // The caller's own key, besides the store's configured one.
        emulator().request("POST", "/__control/keys", R"({"caller-ak": {"secret": "caller-sk"}})");
    }

    // Options carrying the caller's credentials and one plain entry.
    static std::shared_ptr<WdoOperationOptions> callerOptions() {
        auto options = std::make_shared<WdoOperationOptions>();
        options->setString("caller.mark", "1");
        options->credentialsProviderOptions =
            std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(mtext("caller-ak"), mtext("caller-sk"));
        return options;
    }

    struct Sent {
        std::string method, path, auth, range, tagging;
    };
    // What reached the bucket since the last clearJournal: method, path with query, the
    // signing key's id and the copy-source range and tagging-directive headers.
    std::vector<Sent> sent() {
        std::vector<Sent> all;
        for (const auto& entry : seen()) {
            Sent s{entry.method, entry.path, entry.header("authorization").value_or(""), "", ""};
            for (const auto& [name, value] : entry.headers) {  // names lower-cased
                if (name.ends_with("copy-source-range")) s.range = value;
                if (name.ends_with("tagging-directive")) s.tagging = value;
            }
            all.push_back(s);
        }
        return all;
    }
    static bool isAbort(const Sent& s) { return s.method == "DELETE" && s.path.find("uploadId=") != std::string::npos; }
    static bool isList(const Sent& s) { return s.method == "GET" && s.path.find("uploadId=") != std::string::npos; }
    static bool isPartCopy(const Sent& s) { return s.method == "PUT" && !s.range.empty(); }
    static bool signedByCaller(const Sent& s) { return s.auth.find("caller-ak") != std::string::npos; }

    static std::vector<std::string> openUploads() {
        auto doc = state();
        std::vector<std::string> ids;
        for (const auto& u : (*doc)["uploads"].GetObject()) ids.emplace_back(u.name.GetString());
        return ids;
    }
    static std::string md5Of(const std::string& key) {
        auto doc = state();
        const auto& bucket = (*doc)["buckets"]["test-bucket"];
        return bucket.HasMember(key.c_str()) ? bucket[key.c_str()]["md5"].GetString() : "";
    }

    // The next part listing answers this page instead of the store.
    static void forgeListing(const std::string& parts, bool truncated = false, int next = 0) {
        std::string body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListPartsResult><Bucket>test-bucket</Bucket>"
            "<Key>k</Key><UploadId>u</UploadId><PartNumberMarker>0</PartNumberMarker>"
            "<MaxParts>1000</MaxParts><IsTruncated>" +
            std::string(truncated ? "true" : "false") + "</IsTruncated>";
        if (truncated) body += "<NextPartNumberMarker>" + std::to_string(next) + "</NextPartNumberMarker>";
        body += parts + "</ListPartsResult>";
        ASSERT_TRUE(emulator().addFault(
            wirax::testing::ControlBody()
                .set("method", "GET")
                .set("path_regex", "uploadId=")
                .set("status", 200)
                .set("body", body)
                .set("reply_headers", wirax::testing::ControlBody().set("Content-Type", "application/xml"))));
    }
    static std::string part(int number, const std::string& etag, int64_t size) {
        return "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>\"" + etag + "\"</ETag><Size>" +
               std::to_string(size) + "</Size></Part>";
    }
};

const std::vector<std::string> kCopyDialects = {"kvy", "s3"};

TEST_F(WfsKvyBackendMultipartCopyTest, CopiesRangeByRangeAndCompletesAfterTheCheck) {
    const std::string source = wfs_backend_testing::pattern(10);
    put("data/src", source);
    struct Case {
        int64_t size, partSize;
        std::vector<std::string> ranges;
    };
    const std::vector<Case> cases{
        {8, 4, {"bytes=0-3", "bytes=4-7"}},                // an exact multiple: full parts only
        {10, 4, {"bytes=0-3", "bytes=4-7", "bytes=8-9"}},  // the rest in the last part
        {5, 8, {"bytes=0-4"}},                             // one part shorter than partSize
        {7, 7, {"bytes=0-6"}},
    };
    for (const auto& dialect : kCopyDialects) {
        auto store = backend(dialect);
        for (const auto& c : cases) {
            SCOPED_TRACE(dialect + " size " + std::to_string(c.size) + " partSize " + std::to_string(c.partSize));
            const std::string key =
                "data/dst-" + dialect + "-" + std::to_string(c.size) + "-" + std::to_string(c.partSize);
            auto request = std::make_shared<WfsBeMultiPartCopyRequest>(mtext(dialect + "://test-bucket/data/src"),
                                                                       mtext(dialect + "://test-bucket/" + key), c.size,
                                                                       c.partSize);
            request->options = callerOptions();
            clearJournal();
            auto status = store->multiPartCopyFile(request);
            ASSERT_TRUE(status->ok()) << status->toString();
            EXPECT_EQ(md5Of(key), wfs_backend_testing::md5Hex(source.substr(0, static_cast<size_t>(c.size))));
            EXPECT_TRUE(openUploads().empty());

            // init, the parts in order, one listing, complete: all with the caller's key.
            auto requests = sent();
            ASSERT_EQ(requests.size(), c.ranges.size() + 3);
            EXPECT_EQ(requests.front().method, "POST");
            for (size_t i = 0; i < c.ranges.size(); ++i) {
                const auto& copy = requests[i + 1];
                EXPECT_TRUE(isPartCopy(copy));
                EXPECT_EQ(copy.range, c.ranges[i]);
                EXPECT_NE(copy.path.find("partNumber=" + std::to_string(i + 1)), std::string::npos) << copy.path;
            }
            EXPECT_TRUE(isList(requests[requests.size() - 2]));
            EXPECT_EQ(requests.back().method, "POST");
            for (const auto& r : requests) EXPECT_TRUE(signedByCaller(r)) << r.method << " " << r.path;
        }
    }
}

TEST_F(WfsKvyBackendMultipartCopyTest, RefusesWhatCannotBeCopiedBeforeOpeningAnUpload) {
    put("data/src", "abc");
    auto store = backend();
    struct Case {
        std::string from, to;
        int64_t size, partSize;
        int code;
    };
    for (const auto& c : std::vector<Case>{{"kvy://test-bucket/data/src", "kvy://test-bucket/data/d", 3, 0, 30004},
                                           {"kvy://test-bucket/data/src", "kvy://test-bucket/data/d", 3, -1, 30004},
                                           {"kvy://test-bucket/data/src", "kvy://test-bucket/data/d", -3, 1, 30004},
                                           {"kvy://test-bucket/da*ta/src", "kvy://test-bucket/data/d", 3, 1, 23000},
                                           {"kvy://test-bucket/data/src", "kvy://test-bucket/da*ta/d", 3, 1, 23000}}) {
        SCOPED_TRACE(c.from + " " + c.to + " " + std::to_string(c.partSize));
        clearJournal();
        auto status = store->multiPartCopyFile(
            std::make_shared<WfsBeMultiPartCopyRequest>(mtext(c.from), mtext(c.to), c.size, c.partSize));
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << status->toString();
        EXPECT_EQ(requests(), 0);
    }

    // size 0 copies nothing, lists nothing, and sends an empty completion, which the store
    // refuses: the upload is then aborted.
    clearJournal();
    auto empty = std::make_shared<WfsBeMultiPartCopyRequest>(mtext("kvy://test-bucket/data/src"),
                                                             mtext("kvy://test-bucket/data/empty"), 0, 4);
    auto status = store->multiPartCopyFile(empty);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    auto requests = sent();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(isList(requests[1]));
    EXPECT_TRUE(isAbort(requests[3]));
    EXPECT_TRUE(openUploads().empty());
}

TEST_F(WfsKvyBackendMultipartCopyTest, EveryFailureAfterOpeningAbortsWithTheCallersCredentials) {
    const std::string source = wfs_backend_testing::pattern(12);
    put("data/src", source);
    const std::string e1 = wfs_backend_testing::md5Hex(source.substr(0, 4)),
                      e2 = wfs_backend_testing::md5Hex(source.substr(4, 4)),
                      e3 = wfs_backend_testing::md5Hex(source.substr(8, 4));
    std::string upperE2 = e2;
    for (auto& ch : upperE2) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        std::string name;
        std::function<void()> arrange;
        int code;
        std::string messageStart;
        int partCopies;
        bool listed, completed;
    };
    const std::vector<Case> cases{
        {"third part fails",
         [] {
             emulator().request(
                 "POST", "/__control/error",
                 R"({"code": "InternalError", "method": "PUT", "path_regex": "partNumber=3", "count": 1})");
         },
         30005, "", 3, false, false},
        {"listing fails",
         [] {
             emulator().request("POST", "/__control/error",
                                R"({"code": "AccessDenied", "method": "GET", "path_regex": "uploadId=", "count": 1})");
         },
         30005, "", 3, true, false},
        {"part number 0", [&] { forgeListing(part(0, e1, 4)); }, 30005, "Cannot find part 0, total part size 3", 3,
         true, false},
        {"part beyond the copied ones", [&] { forgeListing(part(1, e1, 4) + part(4, e1, 4)); }, 30005,
         "Cannot find part 4, total part size 3", 3, true, false},
        {"ETag differing in case", [&] { forgeListing(part(1, e1, 4) + part(2, upperE2, 4) + part(3, e3, 4)); }, 30005,
         " mismatch part info, actual size 4 expect size 4", 3, true, false},
        {"size differs", [&] { forgeListing(part(1, e1, 4) + part(2, e2, 5) + part(3, e3, 4)); }, 30005,
         " mismatch part info, actual size 5 expect size 4", 3, true, false},
        {"fewer parts listed", [&] { forgeListing(part(1, e1, 4) + part(2, e2, 4)); }, 30005,
         " mismatch size, actual size 8 expect size 12", 3, true, false},
        {"a truncated page that does not move on",
         [&] {
             forgeListing(part(1, e1, 4), true, 1);
             forgeListing("", true, 1);
         },
         30005, "part listing of upload ", 3, true, false},
        {"completion fails",
         [] {
             emulator().request(
                 "POST", "/__control/error",
                 R"({"code": "InternalError", "method": "POST", "path_regex": "uploadId=", "count": 1})");
         },
         30005, "", 3, true, true},
    };
    auto store = backend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "data/failed";
        auto request = std::make_shared<WfsBeMultiPartCopyRequest>(mtext("kvy://test-bucket/data/src"),
                                                                   mtext("kvy://test-bucket/" + key), 12, 4);
        request->options = callerOptions();
        c.arrange();
        clearJournal();
        auto status = store->multiPartCopyFile(request);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code) << status->toString();
        // A file-system failure carries a file-system code in both halves of the status.
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->getMessage().rfind(c.messageStart, 0), 0u) << status->getMessage();
        EXPECT_TRUE(openUploads().empty()) << "the upload is left open";
        EXPECT_EQ(md5Of(key), "");

        auto requests = sent();
        int copies = 0, lists = 0, completes = 0, aborts = 0;
        for (const auto& r : requests) {
            copies += isPartCopy(r);
            lists += isList(r);
            aborts += isAbort(r);
            completes += r.method == "POST" && r.path.find("uploadId=") != std::string::npos;
            EXPECT_TRUE(signedByCaller(r)) << r.method << " " << r.path;
        }
        EXPECT_EQ(copies, c.partCopies);
        EXPECT_EQ(lists > 0, c.listed);
        EXPECT_EQ(completes, c.completed ? 1 : 0);
        EXPECT_EQ(aborts, 1);
        ASSERT_FALSE(requests.empty());
        EXPECT_TRUE(isAbort(requests.back()));
    }
}

TEST_F(WfsKvyBackendMultipartCopyTest, AListingOverSeveralPagesIsFollowedToItsEnd) {
    const std::string source = wfs_backend_testing::pattern(12);
    put("data/src", source);
    auto store = backend();
    // The first page is cut after part 2; the store itself answers the rest from marker 2.
    forgeListing(part(1, wfs_backend_testing::md5Hex(source.substr(0, 4)), 4) +
                     part(2, wfs_backend_testing::md5Hex(source.substr(4, 4)), 4),
                 true, 2);
    auto request = std::make_shared<WfsBeMultiPartCopyRequest>(mtext("kvy://test-bucket/data/src"),
                                                               mtext("kvy://test-bucket/data/paged"), 12, 4);
    clearJournal();
    auto status = store->multiPartCopyFile(request);
    ASSERT_TRUE(status->ok()) << status->toString();
    std::vector<std::string> listings;
    for (const auto& r : sent())
        if (isList(r)) listings.push_back(r.path);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_NE(listings[0].find("part-number-marker=0"), std::string::npos) << listings[0];
    EXPECT_NE(listings[1].find("part-number-marker=2"), std::string::npos) << listings[1];
    EXPECT_EQ(md5Of("data/paged"), wfs_backend_testing::md5Hex(source));
}

TEST_F(WfsKvyBackendMultipartCopyTest, TheTaggingDirectiveTravelsWithEveryRequest) {
    put("data/src", "0123456789");
    auto store = backend();
    auto request = std::make_shared<WfsBeMultiPartCopyRequest>(mtext("kvy://test-bucket/data/src"),
                                                               mtext("kvy://test-bucket/data/tagged"), 10, 5);
    request->taggingDirective = true;
    clearJournal();
    ASSERT_TRUE(store->multiPartCopyFile(request)->ok());
    ASSERT_TRUE(request->options);
    EXPECT_EQ(request->options->getAll(), (std::map<std::string, std::string>{{"x-kvy-tagging-directive", "Replace"}}));
    auto requests = sent();
    ASSERT_EQ(requests.size(), 5u);
    for (const auto& r : requests) EXPECT_EQ(r.tagging, "Replace") << r.method << " " << r.path;

    // copyPart alone: one request for the range, the ETag written into the caller's text.
    std::shared_ptr<std::string> uploadId;
    ASSERT_TRUE(store
                    ->initUpload(std::make_shared<WfsBeInitUploadRequest>(mtext("kvy://test-bucket/data/one"), uploadId,
                                                                          nullptr, nullptr, nullptr))
                    ->ok());
    std::shared_ptr<std::string> etag;
    clearJournal();
    auto status = store->copyPart(std::make_shared<WfsBeCopyPartRequest>(
        mtext("kvy://test-bucket/data/src"), mtext("kvy://test-bucket/data/one"), uploadId, 1, 2, 5, nullptr, etag));
    ASSERT_TRUE(status->ok()) << status->toString();
    ASSERT_TRUE(etag);
    EXPECT_NE(etag->find(wfs_backend_testing::md5Hex("2345")), std::string::npos) << *etag;
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].range, "bytes=2-5");
}

}  // namespace
