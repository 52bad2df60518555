// The object store's directory calls through its meta table, against the object-store
// emulator in both dialects: listDir over markers, implicit and folder directories (whole,
// page by page, by versions), the names a listing may hand on as paths, mkdir's walk and
// markers, and mknod, which never overwrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcCreateDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcListPathCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoMknodCall.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wdc_meta_dir_test {

using wirax::testing::callStr;

struct Dialect {
    const char* scheme;
    int signer;  // index into kCallSigners
};
const std::vector<Dialect> kBothDialects = {{"kvy", 0}, {"s3", 3}};

// "<path part> <type> <size>" of a status: what a caller of listDir reads.
std::string entryOf(const std::shared_ptr<WdoFileStatus>& status) {
    return *status->path->path + " " + std::to_string(status->type) + " " + std::to_string(status->size);
}

inline constexpr char kMetaDirScript[] = "object_store.py";

class WdcMetaDirCallsEmulatorTest : public wirax::testing::EmulatorSuite<kMetaDirScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
    }
    void use(const Dialect& d) {
        dialect = d;
        store = wirax::testing::objectStore(d.scheme, emulator().endpoint());
        ASSERT_TRUE(store);
        meta = store->getMetaOperation();
    }
    std::string uri(const std::string& key) const { return std::string(dialect.scheme) + "://test-bucket/" + key; }
    void put(const std::vector<std::string>& keys, const std::string& body = "abc") {
        auto writer = wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[dialect.signer]);
        for (const auto& key : keys) {
            auto status = wirax::testing::rawPut(writer, key, key.ends_with('/') ? "" : body, {});
            ASSERT_EQ(status->code, 0) << key << ": " << status->toString();
        }
    }
    // The requests sent since the journal held `since`, as "<method> <decoded path>".
    std::vector<std::string> sentSince(size_t since) {
        const auto journal = emulator().journal();
        std::vector<std::string> sent;
        for (size_t i = since; i < journal.size(); ++i)
            sent.push_back(journal[i].method + " " + journal[i].decodedPath());
        return sent;
    }
    size_t journalSize() { return emulator().journal().size(); }

    struct Listed {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoListDirResult> result;
        std::vector<std::string> entries;
    };
    Listed listDir(const std::string& path, bool recursive, const std::map<std::string, std::string>& keys = {},
                   bool detail = false) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = meta->listDirOptions(ctx);
        options->path = callStr(path);
        options->recursive = recursive;
        options->detail = detail;
        for (const auto& [key, value] : keys) options->setString(key, value);
        auto call = meta->listDirCall(ctx, options);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        Listed listed{ctx, nullptr, {}};
        if (!call) return listed;
        store->perform(ctx, call);
        listed.result = call->result;
        if (call->result)
            for (const auto& status : *call->result->fileStatuses) listed.entries.push_back(entryOf(status));
        return listed;
    }

    Dialect dialect{};
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoMetaOperation> meta;
};

// What a directory, a file, the root and a missing path list as, one level and recursive:
// objects first, then sub-directories; the directory's own marker never; keys that cannot
// name an entry ("d//z", "d/../y") are left out; user info never reaches a result.
TEST_F(WdcMetaDirCallsEmulatorTest, ListDirOfDirectoriesFilesRootAndMissingPaths) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        ASSERT_TRUE(emulator().reset());
        use(d);
        put({"d/", "d/a", "d/sub/x", "d//z", "d/../y", "e_$folder$"});
        struct Case {
            std::string path;
            bool recursive;
            int code;
            std::vector<std::string> entries;
        };
        const std::vector<Case> cases = {
            {uri("d"), false, 0, {"/d/a 2 3", "/d/sub/ 1 0"}},
            {uri("d/"), false, 0, {"/d/a 2 3", "/d/sub/ 1 0"}},
            {uri("d"), true, 0, {"/d/a 2 3", "/d/sub/x 2 3"}},
            {uri("d/a"), false, 0, {"/d/a 2 3"}},
            {uri("d/sub"), false, 0, {"/d/sub/x 2 3"}},
            {std::string(d.scheme) + "://id:secret:token@test-bucket/d/sub", false, 0, {"/d/sub/x 2 3"}},
            {uri("none"), false, 3001, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path + (c.recursive ? " recursive" : ""));
            auto listed = listDir(c.path, c.recursive);
            EXPECT_EQ(listed.ctx->getStatus()->code, c.code) << listed.ctx->getStatus()->toString();
            EXPECT_EQ(listed.entries, c.entries);
            EXPECT_EQ(static_cast<bool>(listed.result), c.code == 0);
            if (!listed.result) continue;
            EXPECT_FALSE(listed.result->truncated);
            for (const auto& status : *listed.result->fileStatuses) {
                // Read the stored text first: toString may put the rebuilt one in its place.
                ASSERT_TRUE(status->path->text);
                const auto stored = *status->path->text;
                const auto text = *status->path->toString();
                EXPECT_EQ(text.find("secret"), std::string::npos) << text;
                EXPECT_EQ(text, std::string(d.scheme) + "://test-bucket" + *status->path->path);
                EXPECT_EQ(stored, text);
                EXPECT_EQ(*status->path->bucket, "test-bucket");
                EXPECT_FALSE(status->owner);
                EXPECT_EQ(status->storageState, 2);
            }
        }
        auto root = listDir(uri(""), false);
        ASSERT_TRUE(root.ctx->isOk()) << root.ctx->getStatus()->toString();
        EXPECT_EQ(root.entries, (std::vector<std::string>{"/e_$folder$ 2 3", "/d/ 1 0"}));
    }
}

// One page at a time through the option map, in each listing request, until the store
// says the listing is complete; older versions and delete markers are marked as such.
TEST_F(WdcMetaDirCallsEmulatorTest, ListDirPageByPageAndByVersions) {
    use(kBothDialects[0]);
    put({"p/1", "p/2", "p/3", "p/4", "p/5"});
    for (const char* listType : {"1", "2"}) {
        SCOPED_TRACE(std::string("list type ") + listType);
        std::vector<std::string> seen;
        std::string position;
        int pages = 0;
        for (bool truncated = true; truncated && pages < 10; ++pages) {
            std::map<std::string, std::string> keys = {{"WDO_LIST_OPTS_IS_ITERATIVE", "true"},
                                                       {"WDO_LIST_OPTS_MAX_KEYS", "2"},
                                                       {"WDO_LIST_OPTS_TYPE", listType}};
            if (!position.empty())
                keys[std::string(listType) == "2" ? "WDO_LIST_OPTS_CONTINUATION_TOKEN" : "WDO_LIST_OPTS_MARKER"] =
                    position;
            auto listed = listDir(uri("p"), false, keys);
            ASSERT_TRUE(listed.ctx->isOk()) << listed.ctx->getStatus()->toString();
            seen.insert(seen.end(), listed.entries.begin(), listed.entries.end());
            truncated = listed.result->truncated;
            const auto& next =
                std::string(listType) == "2" ? listed.result->nextContinuationToken : listed.result->nextMarker;
            position = next ? *next : "";
            EXPECT_EQ(position.empty(), !truncated);
        }
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(seen, (std::vector<std::string>{"/p/1 2 3", "/p/2 2 3", "/p/3 2 3", "/p/4 2 3", "/p/5 2 3"}));
    }

    put({"v/k"}, "one");
    put({"v/k"}, "second");
    auto versions = listDir(uri("v"), false, {{"WDO_LIST_OPTS_VERSIONS", "true"}});
    ASSERT_TRUE(versions.ctx->isOk()) << versions.ctx->getStatus()->toString();
    std::vector<int32_t> states;
    for (const auto& status : *versions.result->fileStatuses) {
        states.push_back(status->versionState);
        EXPECT_TRUE(status->versionId && !status->versionId->empty());
    }
    EXPECT_EQ(states, (std::vector<int32_t>{0, 1}));
}

// Listed keys that cannot name an entry of the directory (an empty name, "." or "..", and one
// level deep a name that is no single name) are refused one by one and handed back with the
// response; the listing goes on with the keys that can.
TEST_F(WdcMetaDirCallsEmulatorTest, ListedKeysThatCannotBePathsAreRefusedAndReported) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        ASSERT_TRUE(emulator().reset());
        use(d);
        put({"d/a", "d//z", "d/../y", "d/./w", "d/b//c", "d/sub/x"});
        struct Case {
            bool recursive;
            std::vector<std::string> entries;
            std::vector<std::string> refused;
        };
        const std::vector<Case> cases = {
            {false, {"d/a", "d/b/", "d/sub/"}, {"d/../", "d/./", "d//"}},
            {true, {"d/a", "d/sub/x"}, {"d/../y", "d/./w", "d//z", "d/b//c"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.recursive ? "recursive" : "one level");
            WdcListPathCall call(
                wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[d.signer]));
            call.setBucket(callStr("test-bucket"));
            call.setPath(callStr("d"));
            call.setRecursive(c.recursive);
            auto ctx = std::make_shared<WdcStoreHandleCtx>();
            call.execute(ctx);
            ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
            std::vector<std::string> entries, refused;
            for (const auto& entry : *call.getResponse()->getObjectList()) entries.push_back(*entry->getKey());
            for (const auto& key : *call.getResponse()->getRefusedKeys()) refused.push_back(*key);
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(entries, c.entries);
            EXPECT_EQ(refused, c.refused);
        }
    }
}

// Page sizes and option values that are no numbers of the right size are refused before
// anything is sent, never truncated or replaced by a default.
TEST_F(WdcMetaDirCallsEmulatorTest, ListDirRefusesBadPageSizes) {
    use(kBothDialects[0]);
    put({"b/1"});
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        int code;
    };
    const std::vector<Case> cases = {
        {"zero", {{"WDO_LIST_OPTS_MAX_KEYS", "0"}}, 1001},
        {"negative", {{"WDO_LIST_OPTS_MAX_KEYS", "-1"}}, 1001},
        {"beyond 32 bits", {{"WDO_LIST_OPTS_MAX_KEYS", "4294967298"}}, 1008},
        {"no number", {{"WDO_LIST_OPTS_MAX_KEYS", "many"}}, 1008},
        {"list type no number", {{"WDO_LIST_OPTS_TYPE", "two"}}, 1008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t since = journalSize();
        auto listed = listDir(uri("b"), false, c.keys);
        EXPECT_EQ(listed.ctx->getStatus()->code, c.code) << listed.ctx->getStatus()->toString();
        EXPECT_FALSE(listed.result);
        // The refusal comes before the listing; a page size is checked before the path's status.
        EXPECT_EQ(sentSince(since), std::vector<std::string>{});
    }
}

// With detail a sub-directory takes its marker object's fields; an implicit one, which has
// no marker, stays as listed and the listing goes on.
TEST_F(WdcMetaDirCallsEmulatorTest, ListDirWithDetailReadsMarkersOfSubDirectories) {
    use(kBothDialects[0]);
    put({"t/m/", "t/m/x", "t/i/x"});
    auto listed = listDir(uri("t"), false, {}, true);
    ASSERT_TRUE(listed.ctx->isOk()) << listed.ctx->getStatus()->toString();
    ASSERT_EQ(listed.entries, (std::vector<std::string>{"/t/i/ 1 0", "/t/m/ 1 0"}));
    const auto& implicitDir = *(*listed.result->fileStatuses)[0];
    const auto& markedDir = *(*listed.result->fileStatuses)[1];
    EXPECT_FALSE(implicitDir.etag && !implicitDir.etag->empty());
    EXPECT_TRUE(markedDir.etag && !markedDir.etag->empty());
    EXPECT_GT(markedDir.mtime, 0);
}

// mkdir: the walk up to the first level that exists, then the markers below it top-most
// first; a file at the path or a parent refuses everything; a status that fails otherwise
// than "not found", and a marker that cannot be written, are failures, never skipped.
TEST_F(WdcMetaDirCallsEmulatorTest, MkdirWritesTheMissingLevelsOrFails) {
    struct Case {
        const char* name;
        const char* scheme;
        std::vector<std::string> seeded;
        std::string path;
        bool createParent;
        const char* fault;  // a fault rule, or null
        int code;
        std::string message;
        std::vector<std::string> puts;  // marker keys written, in order
    };
    const std::vector<Case> cases = {
        {"nothing there", "kvy", {}, "a/b/c", true, nullptr, 0, "", {"a/", "a/b/", "a/b/c/"}},
        {"a parent marker there", "kvy", {"a/"}, "a/b/c", true, nullptr, 0, "", {"a/b/", "a/b/c/"}},
        {"the marker there", "kvy", {"a/b/c/"}, "a/b/c", true, nullptr, 0, "", {}},
        {"the marker there, no parents", "kvy", {"a/b/c/"}, "a/b/c", false, nullptr, 0, "", {"a/b/c/"}},
        {"no parents asked for", "kvy", {}, "a/b/c", false, nullptr, 0, "", {"a/b/c/"}},
        {"a file at the path", "kvy", {"a/b"}, "a/b", true, nullptr, 4111, "File already exists: /a/b", {}},
        {"a file at a parent", "kvy", {"a/b"}, "a/b/c", true, nullptr, 4110, "Parent not directory: /a/b", {}},
        {"a file at a parent, S3", "s3", {"a/b"}, "a/b/c", true, nullptr, 4110, "Parent not directory: /a/b", {}},
        {"nothing there, S3", "s3", {}, "a/b", true, nullptr, 0, "", {"a/", "a/b/"}},
        {"a denied status", "kvy", {}, "a/b", true, R"({"method": "HEAD", "status": 403, "count": -1})", 403, "", {}},
        {"a parent marker not written",
         "kvy",
         {},
         "a/b",
         true,
         R"({"method": "PUT", "path_regex": "a%2F$", "status": 500, "count": -1})",
         0,
         "",
         {"a/"}},
        {"the root", "kvy", {}, "", true, nullptr, 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        use(std::string(c.scheme) == "kvy" ? kBothDialects[0] : kBothDialects[1]);
        put(c.seeded);
        if (c.fault) {
            ASSERT_TRUE(emulator().addFault(c.fault));
        }
        const size_t since = journalSize();
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto options = meta->mkdirOptions(ctx);
        options->path = callStr(uri(c.path));
        options->createParent = c.createParent;
        auto call = meta->mkdirCall(ctx, options);
        ASSERT_TRUE(call);
        store->perform(ctx, call);
        std::vector<std::string> puts;
        for (const auto& sent : sentSince(since))
            if (sent.starts_with("PUT /test-bucket/")) puts.push_back(sent.substr(17));
        EXPECT_EQ(puts, c.puts);
        if (c.code == 403) {
            EXPECT_FALSE(ctx->isOk()) << "a denied status is no missing level";
            EXPECT_FALSE(call->result);
            continue;
        }
        if (std::string(c.name) == "a parent marker not written") {
            EXPECT_FALSE(ctx->isOk()) << "a parent marker that failed fails the mkdir";
            EXPECT_FALSE(call->result);
            continue;
        }
        EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
        if (!c.message.empty()) {
            EXPECT_EQ(*ctx->getErrMsg(), c.message);
        }
        EXPECT_EQ(call->result, c.code == 0);
    }
}

// mknod writes one empty object, and never onto an object that is there: that one keeps
// its data and the call fails with 4111.
TEST_F(WdcMetaDirCallsEmulatorTest, MknodWritesAnEmptyObjectButNeverOverwrites) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        ASSERT_TRUE(emulator().reset());
        use(d);
        put({"n/kept"}, "precious");
        struct Case {
            std::string key;
            int code;
            std::string message;
        };
        const std::vector<Case> cases = {
            {"n/new", 0, ""},
            {"n/kept", 4111, "File already exists: n/kept"},
            {"", 4111, "File already exists: /"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            auto ctx = store->createStoreHandleCtx(nullptr);
            auto options = meta->mknodOptions(ctx);
            options->path = callStr(uri(c.key));
            auto call = meta->mknodCall(ctx, options);
            ASSERT_TRUE(call);
            store->perform(ctx, call);
            EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
            if (!c.message.empty()) {
                EXPECT_EQ(*ctx->getErrMsg(), c.message);
            }
            EXPECT_EQ(call->result, c.code == 0);
        }
        auto listed = listDir(uri("n"), false);
        EXPECT_EQ(listed.entries, (std::vector<std::string>{"/n/kept 2 8", "/n/new 2 0"}));
    }
}

}  // namespace wdc_meta_dir_test
