// The block store's object-store adapter: set-up from a backend URI, object URLs taken
// apart, and status and listings of block objects end to end against the object-store
// emulator, counting what reaches it.
#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyUrlParser.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"

namespace {

using wfs_backend_testing::text;

TEST(WfsKvyUrlParserTest, TakesObjectUrlsApart) {
    struct Case {
        std::string url;
        std::string bucket, endpoint, rawPath, key;
    };
    // The host is split at the dot into bucket and endpoint, and without a dot the endpoint is an
    // empty string, not null. The raw path keeps its leading slash while the key drops it. A star
    // is accepted in the last segment.
    for (const auto& c : std::vector<Case>{{"kvy://b/x/k", "b", "", "/x/k", "x/k"},
                                           {"kvy://b.ep/x/", "b", "ep", "/x/", "x/"},
                                           {"kvy://b/", "b", "", "/", ""},
                                           {"kvy://b/x/k*", "b", "", "/x/k*", "x/k*"}}) {
        WfsKvyUrlParser url(c.url);
        ASSERT_TRUE(url.isOk()) << c.url << " " << url.status->toString();
        EXPECT_EQ(*url.bucket, c.bucket) << c.url;
        EXPECT_EQ(*url.endpoint, c.endpoint) << c.url;
        EXPECT_EQ(*url.rawPath, c.rawPath) << c.url;
        EXPECT_EQ(*url.objectKey, c.key) << c.url;
    }
    // Only one leading slash is removed, so //a becomes /a, and a path without one is returned as
    // it is.
    for (const auto& [path, key] :
         std::map<std::string, std::string>{{"/", ""}, {"/a/b/", "a/b/"}, {"//a", "/a"}, {"a", "a"}})
        EXPECT_EQ(*WfsKvyUrlParser::pathToKvyPath(text(path)), key) << path;
    EXPECT_EQ(*WfsKvyUrlParser::pathToKvyPath(nullptr), "");
    // The empty piece inside the double slash is kept, while the slashes at both ends add none,
    // which makes three pieces.
    auto pieces = WfsKvyUrlParser::getComponents(text("/a//b/"));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(*pieces[1], "");
}

TEST(WfsKvyUrlParserTest, RefusesBadUrlsWithoutShowingCredentials) {
    struct Case {
        std::string url;
        std::string message;
    };
    // User info must have two or three parts separated by colons: the second case has one part and
    // the third has four. The last case has valid user info but a star before the final segment,
    // so the message shows the URL with the user info masked.
    for (const auto& c : std::vector<Case>{
             {"kvy://b/x*/k", "Invalid url for the path kvy://b/x*/k"},
             {"kvy://onlyid-s3cr3t@b/x", "Invalid user info ******"},
             {"kvy://id:s3cr3t:tok:more@b/x", "Invalid user info ******"},
             {"kvy://id:s3cr3t@b/x*/k", "Invalid url for the path kvy://******@b/x*/k"},
         }) {
        WfsKvyUrlParser url(c.url);
        EXPECT_FALSE(url.isOk()) << c.url;
        EXPECT_EQ(static_cast<int>(url.status->getCode()), 23000) << c.url;
        EXPECT_EQ(url.status->getMessage(), c.message) << c.url;
        // The full status text is searched as well as the message, since it is the form that ends
        // up in logs and test output.
        EXPECT_EQ(url.status->toString().find("s3cr3t"), std::string::npos) << url.status->toString();
    }
    WfsKvyUrlParser pair("kvy://id:s3cr3t@b/x");
    ASSERT_TRUE(pair.isOk());
    EXPECT_EQ(*pair.accessKeyId, "id");
    EXPECT_EQ(*pair.accessKeySecret, "s3cr3t");
    // With two parts the token stays a null pointer, so a caller can tell that no token was given.
    EXPECT_FALSE(pair.securityToken);
}

using WfsKvyBackendTest = wfs_backend_testing::WfsKvyBackendFixture;

TEST_F(WfsKvyBackendTest, SetsUpFromTheBackendUri) {
    struct Case {
        std::shared_ptr<std::string> uri;
        std::string message;
    };
    // A null and an empty URI share one message. In the third case the host begins with a dot, so
    // no bucket name is left in front of it.
    for (const auto& c :
         std::vector<Case>{{nullptr, "backend uri is empty"},
                           {text(""), "backend uri is empty"},
                           {text("kvy://.uri-ep/data"), "Invalid read path found being not able to parse "}}) {
        WfsKvyBackend made(config());
        auto status = made.init(c.uri);
        EXPECT_EQ(static_cast<int>(status->getCode()), 30002);
        EXPECT_EQ(status->getMessage(), c.message);
    }
    WfsKvyBackend plain(config());
    ASSERT_TRUE(plain.init(text("kvy://test-bucket"))->ok());
    EXPECT_EQ(*plain.getBucket(), "test-bucket");
    // No path in the URI gives an empty data directory, not null.
    EXPECT_EQ(*plain.getDataDir(), "");
    EXPECT_EQ(*plain.getEndpoint(), emulator().endpoint());

    // The configured endpoint wins over the one in the URI.
    WfsKvyBackend dotted(config());
    ASSERT_TRUE(dotted.init(text("kvy://test-bucket.uri-ep/data/"))->ok());
    EXPECT_EQ(*dotted.getBucket(), "test-bucket");
    // The trailing slash of the URI's path is dropped from the data directory.
    EXPECT_EQ(*dotted.getDataDir(), "data");
    EXPECT_EQ(*dotted.getEndpoint(), emulator().endpoint());

    WfsKvyBackend unreachable(config(false));
    auto status = unreachable.init(text("kvy://test-bucket/data"));
    EXPECT_EQ(static_cast<int>(status->getCode()), 30002);
    EXPECT_EQ(status->getMessage(), "failed to init kvy store service, please check your configuration.");
    // This holds for the whole test: the successful inits above do not contact the store either.
    EXPECT_EQ(requests(), 0);
}

TEST_F(WfsKvyBackendTest, StatusOfBlockObjectsWithStorageClassAndRestoreState) {
    seed(R"([{"key": "data/loc/1001", "size": 1024, "storage_class": "Archive", "restore": "restored"},
             {"key": "data/loc/1001_7.meta", "size": 15},
             {"key": "data/loc/1002", "size": 10, "storage_class": "ColdArchive", "restore": "ongoing"},
             {"key": "data/loc/1003", "size": 3, "storage_class": "Glacial"}])");
    auto store = backend();
    struct Case {
        std::string key;
        int type;
        int64_t length;
        std::string storageClass;
        int restoreState;
    };
    // Type 1 is an object and 0 a directory; restore state 1 is a restore under way and 2 a
    // finished one. An object seeded without a class reports Standard, while the unrecognised
    // Glacial gives an empty name. The path data/loc has no marker and counts as a directory
    // because of the keys below it.
    for (const auto& c : std::vector<Case>{{"data/loc/1001", 1, 1024, "Archive", 2},
                                           {"data/loc/1001_7.meta", 1, 15, "Standard", 0},
                                           {"data/loc/1002", 1, 10, "ColdArchive", 1},
                                           {"data/loc/1003", 1, 3, "", 0},
                                           {"data/loc", 0, 0, "", 0}}) {
        const auto url = text("kvy://test-bucket/" + c.key);
        WfsKvyFileStatus found;
        auto request = std::make_shared<WfsBeGetStatusRequest>();
        request->path = url;
        // The caller owns the record and passes a plain pointer, so it has to live until getStatus
        // returns.
        request->fileStatus = &found;
        request->lsExtended = true;
        auto status = store->getStatus(request);
        ASSERT_TRUE(status->ok()) << c.key << " " << status->toString();
        EXPECT_EQ(found.type, c.type) << c.key;
        EXPECT_EQ(found.length, c.length) << c.key;
        // Both sides are shared pointers, so this compares identity, not text: the status carries
        // the very string object of the request.
        EXPECT_EQ(found.path, url) << c.key;
        // The class pointer is set even for a directory, where it holds empty text, so it can be
        // dereferenced after any of these successful calls.
        ASSERT_TRUE(found.storageClass) << c.key;
        EXPECT_EQ(*found.storageClass, c.storageClass) << c.key;
        EXPECT_EQ(found.restoreState, c.restoreState) << c.key;
        // No object stands behind data/loc, so there is no modification time to expect for it.
        if (c.type == 1) {
            EXPECT_GT(found.mtime, 0) << c.key;
        }
    }

    // headObject keeps the store's own class text and the restored copy's expiry.
    auto head = std::make_shared<WfsBeHeadObjectRequest>();
    head->path = text("kvy://test-bucket/data/loc/1001");
    ASSERT_TRUE(store->headObject(head)->ok());
    // The result is read from the request's own fileStatus; unlike getStatus above, the test hands
    // in no record.
    EXPECT_EQ(head->fileStatus->restoreState, 2);
    ASSERT_TRUE(head->fileStatus->restoreExpires);
    EXPECT_FALSE(head->fileStatus->restoreExpires->empty());

    clearJournal();
    auto root = std::make_shared<WfsBeHeadObjectRequest>();
    root->path = text("kvy://test-bucket/");
    ASSERT_TRUE(store->headObject(root)->ok());
    EXPECT_EQ(root->fileStatus->type, 0);
    EXPECT_EQ(requests(), 0) << "the bucket root is answered without asking the store";

    // A missing block object is an IO error; the caller's record stays as it was.
    WfsKvyFileStatus untouched;
    // An arbitrary mark that no seeded object has as its length, so a record overwritten or reset
    // by the failed call would show.
    untouched.length = 77;
    auto missing = std::make_shared<WfsBeGetStatusRequest>();
    missing->path = text("kvy://test-bucket/data/loc/9999");
    missing->fileStatus = &untouched;
    auto status = store->getStatus(missing);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005) << status->toString();
    EXPECT_EQ(untouched.length, 77);

    // A URL the parser refuses sends nothing.
    clearJournal();
    // The star stands before the last segment, which the URL parser refuses with code 23000.
    auto bad = std::make_shared<WfsBeHeadObjectRequest>();
    bad->path = text("kvy://test-bucket/data*/loc/1001");
    EXPECT_EQ(static_cast<int>(store->headObject(bad)->getCode()), 23000);
    // getStatus hands its URL to the meta table unparsed, whose own URL check refuses it.
    missing->path = text("kvy://onlyid@test-bucket/data/loc/1001");
    auto refused = store->getStatus(missing);
    EXPECT_FALSE(refused->ok());
    // The refusal comes from a different check than the parser's, so it is tested separately that
    // the user info stays out of its text.
    EXPECT_EQ(refused->toString().find("onlyid"), std::string::npos) << refused->toString();
    EXPECT_EQ(requests(), 0);
}

// A store may spell a class in any case: status and directory listings name the known
// class it stands for, over the whole text only; headObject keeps the store's own text.
TEST_F(WfsKvyBackendTest, StorageClassNamesAreMatchedWithoutRegardToCase) {
    struct Case {
        std::string stored;  // the object's class header
        std::string named;   // the class its status and listing entry carry
    };
    // The last four rows bound the match: a beginning of a name, a name with more behind it and a
    // name with a trailing space are all unknown and give an empty name.
    const std::vector<Case> cases{{"archive", "Archive"},
                                  {"ia", "IA"},
                                  {"Ia", "IA"},
                                  {"COLDARCHIVE", "ColdArchive"},
                                  {"deepcoldarchive", "DeepColdArchive"},
                                  {"sTaNdArD", "Standard"},
                                  {"ColdArchive", "ColdArchive"},
                                  {"Arch", ""},
                                  {"archive2", ""},
                                  {"IA ", ""},
                                  {"coldarchivex", ""}};
    std::string objects = "[";
    // Each object's key is its index in cases, so cls/3 holds COLDARCHIVE. The class goes into the
    // JSON unescaped, so the rows must not contain quotes or backslashes.
    for (size_t i = 0; i < cases.size(); ++i)
        objects += std::string(i ? ", " : "") + R"({"key": "cls/)" + std::to_string(i) +
                   R"(", "size": 1, "storage_class": ")" + cases[i].stored + R"("})";
    seed(objects + "]");
    auto store = backend();

    // One listing serves all the cases; its entries are put in maps by URL and compared with each
    // object's status in the loop below.
    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    auto listing = std::make_shared<WfsBeListRequest>();
    listing->path = text("kvy://test-bucket/cls");
    listing->entries = &entries;
    ASSERT_TRUE(store->list(listing)->ok());
    std::map<std::string, std::string> listed;
    std::map<std::string, std::string> listedUnknown;
    for (const auto& entry : entries) {
        // A null pointer is written as a visible word, to keep it distinct from the empty text
        // that an unknown class gives.
        listed[*entry->path] = entry->storageClass ? *entry->storageClass : "<null>";
        listedUnknown[*entry->path] = entry->unknownClass ? *entry->unknownClass : "<null>";
    }

    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto url = text("kvy://test-bucket/cls/" + std::to_string(i));
        SCOPED_TRACE(c.stored);
        WfsKvyFileStatus found;
        auto request = std::make_shared<WfsBeGetStatusRequest>();
        request->path = url;
        request->fileStatus = &found;
        request->lsExtended = true;
        ASSERT_TRUE(store->getStatus(request)->ok());
        ASSERT_TRUE(found.storageClass);
        EXPECT_EQ(*found.storageClass, c.named);
        EXPECT_EQ(found.length, 1);
        EXPECT_EQ(listed[*url], c.named);
        // A class the tool does not name is kept as the header gave it, for the lines that
        // print it; a known one is not.
        const std::string unknown = c.named.empty() ? c.stored : "<null>";
        // An unknown class is kept letter for letter, so the row with a space after IA must come
        // back with that space. For a known class the pointer is null.
        EXPECT_EQ(found.unknownClass ? *found.unknownClass : "<null>", unknown);
        EXPECT_EQ(listedUnknown[*url], unknown);

        auto head = std::make_shared<WfsBeHeadObjectRequest>();
        head->path = url;
        ASSERT_TRUE(store->headObject(head)->ok());
        ASSERT_TRUE(head->fileStatus->storageClass);
        EXPECT_EQ(*head->fileStatus->storageClass, c.stored);

        // The static helper must give the same name as the status and the listing, so the three
        // cannot drift apart unnoticed.
        auto named = WfsKvyBackend::storageClassName(text(c.stored));
        ASSERT_TRUE(named);
        EXPECT_EQ(*named, c.named);
    }
    // Null and empty input both give a string that can be dereferenced, so callers need no null
    // check on the result.
    EXPECT_EQ(*WfsKvyBackend::storageClassName(std::shared_ptr<std::string>()), "");
    EXPECT_EQ(*WfsKvyBackend::storageClassName(text("")), "");

    // An object in a class the store layer names exactly costs one request.
    clearJournal();
    WfsKvyFileStatus exact;
    auto request = std::make_shared<WfsBeGetStatusRequest>();
    // Index 6 is the row stored as ColdArchive, already in the exact spelling.
    request->path = text("kvy://test-bucket/cls/6");
    request->fileStatus = &exact;
    request->lsExtended = true;
    ASSERT_TRUE(store->getStatus(request)->ok());
    EXPECT_EQ(requests(), 1);
}

TEST_F(WfsKvyBackendTest, ListingsArePagedToTheirEnd) {
    std::string objects = "[";
    std::set<std::string> expected;
    for (int i = 0; i < 2500; ++i) {
        // Starting at 100000 gives all numbers six digits, so the store's order by text is also
        // the numeric order.
        const std::string key = "data/big/" + std::to_string(100000 + i);
        objects += (i ? ", " : "") + std::string("{\"key\": \"") + key + "\", \"size\": 1}";
        expected.insert("kvy://test-bucket/" + key);
    }
    // The object under sub/ should show up as one directory entry. The marker data/big/ is not
    // added to expected, because a listing leaves out the directory's own marker.
    objects += R"(, {"key": "data/big/sub/x", "size": 2}, {"key": "data/big/", "size": 0}])";
    seed(objects);
    auto store = backend();

    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    auto request = std::make_shared<WfsBeListRequest>();
    request->path = text("kvy://test-bucket/data/big");
    request->entries = &entries;
    int pages = 0;
    // The same request is passed again for each page: list keeps the position and the truncated
    // flag in it and appends to entries.
    do {
        auto status = store->list(request);
        ASSERT_TRUE(status->ok()) << status->toString();
        ++pages;
        // Without this bound, a marker that did not advance would keep the test running forever.
        ASSERT_LT(pages, 10) << "listing does not end";
    } while (request->truncated);
    // The 2500 objects, the directory sub and the marker make 2502 results; at 1000 a page that is
    // 1000, 1000 and 502.
    EXPECT_EQ(pages, 3);
    // Each page after the listing's status probe of the path: its object, then its marker.
    EXPECT_EQ(requests(), 3 * 3);
    std::set<std::string> objectsFound;
    int directories = 0;
    for (const auto& entry : entries) {
        if (entry->type == 0) {
            ++directories;
            // A directory is reported without the trailing slash that the store's prefix has.
            EXPECT_EQ(*entry->path, "kvy://test-bucket/data/big/sub");
        } else {
            objectsFound.insert(*entry->path);
        }
    }
    EXPECT_EQ(directories, 1);
    EXPECT_EQ(objectsFound, expected);

    // Recursive: no delimiter, so pages carry no next marker of the store's own; paging
    // still reaches the last object exactly once.
    entries.clear();
    // The requests of the first listing are dropped, so the count at the end belongs to the
    // recursive one.
    clearJournal();
    auto deep = std::make_shared<WfsBeListRequest>();
    deep->path = text("kvy://test-bucket/data/big/");
    deep->recursive = true;
    deep->entries = &entries;
    pages = 0;
    do {
        ASSERT_TRUE(store->list(deep)->ok());
        ASSERT_LT(++pages, 10) << "listing does not end";
    } while (deep->truncated);
    // The 2500 objects plus data/big/sub/x; neither the marker nor a directory entry for sub is
    // added. Entries is a vector, so an object returned twice would raise this number.
    EXPECT_EQ(entries.size(), 2501u);
    // Three requests for each page again: two probes of the path and the page itself.
    EXPECT_EQ(requests(), 3 * pages);
}

TEST_F(WfsKvyBackendTest, ListPrefixReturnsObjectsDirectlyUnderThePrefix) {
    seed(R"([{"key": "dir/", "size": 0}, {"key": "dir/a", "size": 1}, {"key": "dir/b", "size": 2},
             {"key": "dir/sub/c", "size": 3}, {"key": "dir", "size": 4}, {"key": "dirx", "size": 5}])");
    auto store = backend();
    // The numbers are entry types. The URL is a plain key prefix here, so the slash matters: dir/
    // includes its own marker, while dir matches the object dir and also dirx. In both cases
    // dir/sub/c lies deeper and is left out.
    const std::map<std::string, std::map<std::string, int>> cases{
        {"kvy://test-bucket/dir/",
         {{"kvy://test-bucket/dir/", 0}, {"kvy://test-bucket/dir/a", 1}, {"kvy://test-bucket/dir/b", 1}}},
        {"kvy://test-bucket/dir", {{"kvy://test-bucket/dir", 1}, {"kvy://test-bucket/dirx", 1}}},
    };
    for (const auto& [url, want] : cases) {
        std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
        auto request = std::make_shared<WfsBeListPrefixRequest>();
        request->path = text(url);
        request->entries = &entries;
        // Small enough that the prefix dir/ cannot be answered in one page, so the continuation
        // marker is exercised too.
        request->maxKeys = 2;
        int pages = 0;
        do {
            ASSERT_TRUE(store->listPrefix(request)->ok());
            ASSERT_LT(++pages, 10);
        } while (request->truncated);
        std::map<std::string, int> got;
        // Keyed by path, so the comparison does not depend on the order in which the pages deliver
        // the entries.
        for (const auto& entry : entries) got[*entry->path] = entry->type;
        EXPECT_EQ(got, want) << url;
    }

    // A failing page leaves the caller's list and marker as they were.
    emulator().request("POST", "/__control/error", R"({"code": "AccessDenied", "count": 5})");
    std::vector<std::shared_ptr<WfsKvyFileStatus>> entries;
    auto request = std::make_shared<WfsBeListPrefixRequest>();
    request->path = text("kvy://test-bucket/dir/");
    // A marker from an earlier page, set so that a failed call that cleared or moved it would be
    // noticed. A caller can then retry the same page with the same request.
    request->marker = text("dir/a");
    request->entries = &entries;
    auto status = store->listPrefix(request);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(*request->marker, "dir/a");
}

}  // namespace
