// Copies of the object-store adapter against the object-store emulator in both dialects:
// what each copy request carries, and what the bucket holds afterwards.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/StuckMarkerCases.h"
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-store/core/WdoOperationOptions.h"

namespace wfs_kvy_backend_copies_test {

std::shared_ptr<std::string> text(const std::string& value) { return std::make_shared<std::string>(value); }

struct Dialect {
    std::string scheme;
    std::string prefix;  // of the store's own headers
    std::string ia;      // the class names of this dialect
    std::string archive;
};
void PrintTo(const Dialect& d, std::ostream* os) { *os << d.scheme; }
const Dialect kKvy{"kvy", "x-kvy-", "IA", "Archive"};
const Dialect kS3{"s3", "x-amz-", "STANDARD_IA", "GLACIER"};

// Paths and copy sources as the store reads them (the Kvy dialect percent-encodes '/').
std::string decoded(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            out.push_back(static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

struct SentRequest {
    std::string method, path;
    std::map<std::string, std::string> headers;  // names in lower case
};

inline constexpr char kObjectStore[] = "object_store.py";

class WfsKvyBackendCopiesTest : public wirax::testing::EmulatorSuite<kObjectStore>,
                                public ::testing::WithParamInterface<Dialect> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        emulator().request("POST", "/__control/buckets", R"(["other-bucket"])");
        auto c = std::make_shared<WdcStoreConfig>();
        for (const auto& [k, v] : std::map<std::string, std::string>{{"fs.wdo.accessKeyId", "test-ak"},
                                                                     {"fs.wdo.accessKeySecret", "test-sk"},
                                                                     {"fs.wdo.endpoint", emulator().endpoint()},
                                                                     {"fs.wdo.second.level.domain.enable", "true"},
                                                                     {"fs.wdo.retry.count", "1"},
                                                                     {"fs.wdo.retry.interval.millisecond", "10"},
                                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"}})
            c->setString(k, v);
        store = std::make_shared<WfsKvyBackend>(c);
        auto status = store->init(url("data"));
        ASSERT_TRUE(status->ok()) << status->toString();
    }

    static std::shared_ptr<std::string> url(const std::string& key, const std::string& bucket = "test-bucket") {
        return text(GetParam().scheme + "://" + bucket + "/" + key);
    }

    void seed(const std::string& objectsJson) {
        auto reply = emulator().request("POST", "/__control/objects",
                                        "{\"bucket\": \"test-bucket\", \"objects\": " + objectsJson + "}");
        ASSERT_EQ(reply.status, 200) << reply.body;
        journalStart = journal().size();
    }
    // Every request that reached a bucket since the last seed.
    std::vector<SentRequest> sent() {
        auto all = journal();
        return {all.begin() + std::min(journalStart, all.size()), all.end()};
    }
    static std::vector<SentRequest> journal() {
        std::vector<SentRequest> out;
        for (const auto& entry : emulator().journal()) {
            SentRequest r{entry.method, decoded(entry.path), {}};
            for (const auto& [name, value] : entry.headers) r.headers[name] = decoded(value);  // names lower-cased
            out.push_back(std::move(r));
        }
        return out;
    }
    // Key -> storage class ("" for none) of a bucket as the store holds it.
    static std::map<std::string, std::string> objects(const std::string& bucket = "test-bucket") {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        std::map<std::string, std::string> out;
        const std::string header = GetParam().prefix + "storage-class";
        for (const auto& obj : doc["buckets"][bucket.c_str()].GetObject()) {
            const auto& headers = obj.value["headers"];
            out[obj.name.GetString()] = headers.HasMember(header.c_str()) ? headers[header.c_str()].GetString() : "";
        }
        return out;
    }

    std::shared_ptr<WfsKvyBackend> store;
    size_t journalStart = 0;
};

TEST_P(WfsKvyBackendCopiesTest, CopyFileSendsOneCopyWithWhatTheRequestAsks) {
    const auto& d = GetParam();
    seed(R"([{"key": "data/loc/1", "size": 10}, {"key": "data/loc/2", "size": 20, "storage_class": ")" + d.ia +
         R"("}, {"key": "data/loc/3", "size": 30}])");
    struct Case {
        std::string name, from, to, storageClass;
        bool tagging;
        std::string wantClass;  // of the destination afterwards
    };
    for (const auto& c : std::vector<Case>{
             {"onto itself into another class", "data/loc/1", "data/loc/1", d.archive, true, d.archive},
             {"onto itself back again", "data/loc/2", "data/loc/2", d.scheme == "kvy" ? "Standard" : "STANDARD", true,
              d.scheme == "kvy" ? "Standard" : "STANDARD"},
             {"to a new key keeping the class", "data/loc/2", "data/new", "", false, ""},
             {"over an existing object", "data/loc/3", "data/loc/1", "", false, ""},
         }) {
        journalStart = journal().size();
        auto before = objects();
        auto request = std::make_shared<WfsBeCopyRequest>(url(c.from), url(c.to));
        if (!c.storageClass.empty()) request->storageClass = text(c.storageClass);
        request->taggingDirective = c.tagging;
        auto status = store->copyFile(request);
        ASSERT_TRUE(status->ok()) << c.name << ": " << status->toString();

        auto requests = sent();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].method, "PUT") << c.name;
        EXPECT_EQ(requests[0].path, "/test-bucket/" + c.to) << c.name;
        auto& headers = requests[0].headers;
        EXPECT_EQ(headers[d.prefix + "copy-source"], "/test-bucket/" + c.from) << c.name;
        EXPECT_EQ(headers.count(d.prefix + "storage-class"), c.storageClass.empty() ? 0u : 1u) << c.name;
        if (!c.storageClass.empty()) {
            EXPECT_EQ(headers[d.prefix + "storage-class"], c.storageClass) << c.name;
        }
        EXPECT_EQ(headers.count(d.prefix + "tagging-directive"), c.tagging ? 1u : 0u) << c.name;
        if (c.tagging) {
            EXPECT_EQ(headers[d.prefix + "tagging-directive"], d.scheme == "kvy" ? "Replace" : "REPLACE") << c.name;
        }
        // Overwrites are allowed: no guard of either dialect goes out.
        EXPECT_EQ(headers.count("x-kvy-forbid-overwrite") + headers.count("if-none-match"), 0u) << c.name;

        auto after = objects();
        const std::string want = c.storageClass.empty() ? before[c.from] : c.wantClass;
        EXPECT_EQ(after[c.to], want) << c.name;
        EXPECT_EQ(after.count(c.from), 1u) << c.name << ": the source stays";
    }
}

TEST_P(WfsKvyBackendCopiesTest, CopyFileFailuresComeBackWithTheStoreMessage) {
    const auto& d = GetParam();
    seed(R"([{"key": "data/loc/1", "size": 10}, {"key": "data/loc/2", "size": 20}])");
    auto missing = std::make_shared<WfsBeCopyRequest>(url("data/loc/none"), url("data/loc/x"));
    auto status = store->copyFile(missing);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_NE(status->getMessage().find("does not exist"), std::string::npos) << status->toString();
    EXPECT_EQ(objects().count("data/loc/x"), 0u);

    // The options' overwrite guard reaches the store and is honoured.
    auto guarded = std::make_shared<WfsBeCopyRequest>(url("data/loc/1"), url("data/loc/2"));
    guarded->options = std::make_shared<WdoOperationOptions>();
    guarded->options->setString("WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", "true");
    status = store->copyFile(guarded);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();

    // URLs the parser refuses send nothing, whichever side is bad, and hide user info.
    journalStart = journal().size();
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {d.scheme + "://test-bucket/data*/loc/1", d.scheme + "://test-bucket/data/loc/9"},
             {d.scheme + "://test-bucket/data/loc/1", d.scheme + "://id:s3cr3t:tok:x@test-bucket/data/loc/9"},
         }) {
        auto bad = std::make_shared<WfsBeCopyRequest>(text(from), text(to));
        status = store->copyFile(bad);
        EXPECT_EQ(static_cast<int>(status->getCode()), 23000) << from << " " << to;
        EXPECT_EQ(status->toString().find("s3cr3t"), std::string::npos) << status->toString();
    }
    EXPECT_TRUE(sent().empty());
}

TEST_P(WfsKvyBackendCopiesTest, CopyDirCopiesEverythingUnderThePathAndKeepsTheSource) {
    std::string seeded = R"([{"key": "data/dir/", "size": 0}, {"key": "data/dir/a", "size": 1},
                            {"key": "data/dir/sub/", "size": 0}, {"key": "data/dir/sub/b", "size": 2},
                            {"key": "data/dir/deep/er/c", "size": 3}, {"key": "data/dirx", "size": 4},
                            {"key": "data/one", "size": 5}, {"key": "data/taken/a", "size": 6})";
    // More objects than one listing page holds.
    for (int i = 0; i < 1005; ++i) seeded += R"(, {"key": "data/big/)" + std::to_string(i) + R"(", "size": 1})";
    seed(seeded + "]");
    const auto before = objects();

    ASSERT_TRUE(store->copyDir(std::make_shared<WfsBeCopyRequest>(url("data/dir"), url("data/copy")))->ok());
    auto after = objects();
    for (const std::string rest : {"/", "/a", "/sub/", "/sub/b", "/deep/er/c"}) {
        EXPECT_EQ(after.count("data/copy" + rest), 1u) << rest;
        EXPECT_EQ(after.count("data/dir" + rest), 1u) << rest << ": the source stays";
    }
    EXPECT_EQ(after.count("data/copyx"), 0u) << "a sibling sharing the name's start is not copied";
    EXPECT_EQ(after.size(), before.size() + 5);

    ASSERT_TRUE(store->copyDir(std::make_shared<WfsBeCopyRequest>(url("data/big/"), url("data/big2/")))->ok());
    after = objects();
    EXPECT_EQ(after.count("data/big2/0") + after.count("data/big2/1004") + after.count("data/big2/1003"), 3u);
    EXPECT_EQ(after.size(), before.size() + 5 + 1005);

    // A file is one copy.
    journalStart = journal().size();
    ASSERT_TRUE(store->copyDir(std::make_shared<WfsBeCopyRequest>(url("data/one"), url("data/two")))->ok());
    EXPECT_EQ(objects().count("data/two"), 1u);
    int copies = 0;
    for (const auto& r : sent()) copies += r.method == "PUT";
    EXPECT_EQ(copies, 1);
}

TEST_P(WfsKvyBackendCopiesTest, CopyDirRefusesWhatItMustNotDo) {
    seed(R"([{"key": "data/dir/a", "size": 1}, {"key": "data/dir/b", "size": 2}, {"key": "data/taken/dir/b", "size": 9},
            {"key": "data/one", "size": 5}, {"key": "data/two", "size": 6}])");
    struct Case {
        std::string name, from, to, message;
    };
    for (const auto& c : std::vector<Case>{
             {"two buckets", "data/dir", "other-bucket/data/dir", "srcBucket: test-bucket, dstBucket: other-bucket"},
             {"missing source", "data/none", "data/none2", ""},
             {"existing file", "data/one", "data/two", ""},
             // An existing directory receives the source under its name, which is taken there.
             {"existing object in the destination", "data/dir", "data/taken", ""},
         }) {
        const auto before = objects();
        const bool otherBucket = c.to.rfind("other-bucket/", 0) == 0;
        auto to = otherBucket ? url(c.to.substr(13), "other-bucket") : url(c.to);
        auto status = store->copyDir(std::make_shared<WfsBeCopyRequest>(url(c.from), to));
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << c.name << ": " << status->toString();
        if (!c.message.empty()) {
            EXPECT_NE(status->getMessage().find(c.message), std::string::npos) << c.name << ": " << status->toString();
        }
        // Nothing already at the destination is replaced.
        auto after = objects();
        for (const auto& [key, storageClass] : before) EXPECT_EQ(after.count(key), 1u) << c.name << " " << key;
        EXPECT_EQ(objects("other-bucket").size(), 0u) << c.name;
    }
    rapidjson::Document doc;
    doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
    EXPECT_EQ(doc["buckets"]["test-bucket"]["data/two"]["size"].GetInt(), 6);
    EXPECT_EQ(doc["buckets"]["test-bucket"]["data/taken/dir/b"]["size"].GetInt(), 9);
}

// A listing of the source whose truncated pages name no new next marker (the same again, two
// in turn) or none: the copy fails before it copies anything, after a few pages. The store's
// switch stops after 30 such pages, so a walk that does not check its markers ends too,
// without the error. The source has its marker and its folder object, so that the status
// probe before every page finds it without a listing of its own (in either dialect) and the
// switch's markers go to the walk's pages alone. The lookups of the free destination and of
// its parent list prefixes of their own; only the pages of the source's listing are counted.
TEST_P(WfsKvyBackendCopiesTest, CopyDirStopsWhenTheListingDoesNotMoveOn) {
    seed(R"([{"key": "data/dir/", "size": 0}, {"key": "data/dir_$folder$", "size": 0},
             {"key": "data/dir/a", "size": 1}, {"key": "data/dir/b", "size": 2}])");
    for (const auto& c : wirax::testing::stuckMarkerCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().configure(wirax::testing::objectStoreMarkerSwitch(
            "test-bucket", "data/dir/", c.markersUnder("data/dir/", "a", "b"))));
        journalStart = journal().size();
        auto status = store->copyDir(std::make_shared<WfsBeCopyRequest>(url("data/dir"), url("data/copy")));
        EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
        EXPECT_NE(status->getMessage().find(c.says(wirax::testing::ListingService::ObjectStore)), std::string::npos)
            << status->toString();
        int pages = 0, copies = 0;
        for (const auto& r : sent()) {
            pages += r.method == "GET" && r.path.find("prefix=data/dir/") != std::string::npos;
            copies += r.method == "PUT";
        }
        EXPECT_EQ(pages, c.pages(wirax::testing::ListingService::ObjectStore));
        EXPECT_EQ(copies, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialects, WfsKvyBackendCopiesTest, ::testing::Values(kKvy, kS3),
                         [](const auto& info) { return info.param.scheme; });

}  // namespace wfs_kvy_backend_copies_test
