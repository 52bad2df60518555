// Rename and copy of paths inside one bucket, against the object-store emulator: the rules
// a destination must meet, what a file, a directory and a pattern become, the clean-up of
// a rename, the rename lock of an atomic rename, and the copy and rename calls of the
// store's tables.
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
#include "wirax-cloud/core/meta/AtomicRenameGuardLockImpl.h"
#include "wirax-cloud/core/meta/call/WdcCopyDirInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcCopyPathCall.h"
#include "wirax-cloud/core/meta/call/WdcListDirInnerCall.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoAtomicRenameInfo.h"
#include "wirax-store/core/WdoCopyCall.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace wdc_move_test {

using wirax::testing::callStr;

inline constexpr char kMoveScript[] = "object_store.py";

// A lock service that records what it is asked and answers as told.
class RecordingLocks : public AtomicRenameGuardLockImpl {
public:
    std::shared_ptr<WfsStatus> lock(const std::shared_ptr<std::string>&, const std::shared_ptr<std::string>& key,
                                    const std::shared_ptr<std::string>& holder) override {
        taken.push_back(*key);
        if (!answer->ok() || answer->code != 0) return answer;
        held[*key] = *holder;
        return answer;
    }
    std::shared_ptr<WfsStatus> unlock(const std::shared_ptr<std::string>&, const std::shared_ptr<std::string>& key,
                                      const std::shared_ptr<std::string>& holder) override {
        released.push_back(*key);
        if (held[*key] == *holder) held.erase(*key);
        return WfsStatus::OK();
    }

    std::shared_ptr<WfsStatus> answer = std::make_shared<WfsStatus>(0, "");
    std::vector<std::string> taken;
    std::vector<std::string> released;
    std::map<std::string, std::string> held;
};

class WdcMoveCallsEmulatorTest : public wirax::testing::EmulatorSuite<kMoveScript> {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
        use(0);
    }
    // 0: Kvy V4, 3: S3 V4.
    void use(int signer) {
        options = wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[signer]);
    }
    bool kvy() const { return options->getObjectType() == WDC_OBJECT_TYPE_KVY; }
    void put(const std::vector<std::string>& keys, const std::string& body = "abc") {
        for (const auto& key : keys) {
            auto status = wirax::testing::rawPut(options, key, key.ends_with('/') ? "" : body, {});
            ASSERT_EQ(status->code, 0) << key << ": " << status->toString();
        }
    }
    // Every key of the bucket, in key order.
    std::vector<std::string> keys() {
        WdcListDirInnerCall listing(options);
        listing.setBucket(callStr("test-bucket"));
        listing.setPath(callStr(""));
        listing.setMaxKeys(1000);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        listing.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
        std::vector<std::string> found;
        for (const auto& entry : *listing.getResponse()->getObjectList()) found.push_back(*entry->getKey());
        std::sort(found.begin(), found.end());
        return found;
    }
    size_t journalSize() { return emulator().journal().size(); }
    // "<method> <decoded path>" of the requests since `since`.
    std::vector<std::string> sentSince(size_t since) {
        const auto journal = emulator().journal();
        std::vector<std::string> sent;
        for (size_t i = since; i < journal.size(); ++i)
            sent.push_back(journal[i].method + " " + journal[i].decodedPath());
        return sent;
    }
    // The writes (PUT, POST, DELETE) since `since`.
    std::vector<std::string> writesSince(size_t since) {
        std::vector<std::string> writes;
        for (const auto& sent : sentSince(since))
            if (!sent.starts_with("GET ") && !sent.starts_with("HEAD ")) writes.push_back(sent);
        return writes;
    }

    struct Moved {
        std::shared_ptr<WdcStoreHandleCtx> ctx;
        std::string dst;
    };
    Moved move(const std::string& src, const std::string& dst, bool rename = true,
               const std::function<void(WdcCopyPathCall&)>& adjust = {}) {
        WdcCopyPathCall call(options);
        call.setBucket(callStr("test-bucket"));
        call.setSrcPath(callStr(src));
        call.setDstPath(callStr(dst));
        call.setCleanSrc(rename);
        if (adjust) adjust(call);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        return {ctx, call.getDstPath() ? *call.getDstPath() : std::string()};
    }

    std::shared_ptr<WdcObjectHttpOptions> options;
};

// The destination rules of one path, and what a file or a directory becomes: an existing
// directory receives the source under its name; everything refused is refused before a
// write, with the code and message callers read.
TEST_F(WdcMoveCallsEmulatorTest, SinglePathRulesAndResults) {
    struct Case {
        const char* name;
        std::vector<std::string> seeded;
        std::string src;
        std::string dst;
        int code;
        std::string message;
        std::string finalDst;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"file to a new name", {"a/", "a/f"}, "a/f", "a/g", 0, "", "a/g", {"a/", "a/g"}},
        {"file into a directory", {"a/f", "d/"}, "a/f", "d", 0, "", "d/f", {"a/", "d/", "d/f"}},
        {"file at the root into a directory", {"f", "d/"}, "f", "d", 0, "", "d/f", {"d/", "d/f"}},
        {"file to the root", {"a/", "a/f"}, "a/f", "", 0, "", "f", {"a/", "f"}},
        {"name taken in the directory",
         {"a/f", "d/f"},
         "a/f",
         "d",
         4107,
         "File/Dir d/f exist. ",
         "d/f",
         {"a/f", "d/f"}},
        {"file onto itself", {"a/f"}, "a/f", "a/f", 4107, "File a/f equals src file a/f", "a/f", {"a/f"}},
        {"directory onto itself",
         {"a/b/", "a/b/x"},
         "a/b",
         "a/b",
         4106,
         "File a/b and a/b equals as directory",
         "a/b",
         {"a/b/", "a/b/x"}},
        {"directory into its parent",
         {"a/b/", "a/b/x"},
         "a/b",
         "a",
         4106,
         "File a/band a/b equals as directory ",
         "a/b",
         {"a/b/", "a/b/x"}},
        {"directory into itself",
         {"a/b/", "a/b/x"},
         "a/b",
         "a/b/c",
         4106,
         "Dst a/b/c is inside src directory a/b",
         "a/b/c",
         {"a/b/", "a/b/x"}},
        {"parent missing", {"a/f"}, "a/f", "x/y", 4102, "Dst parent x not found", "x/y", {"a/f"}},
        {"parent a file", {"a/f", "x"}, "a/f", "x/y", 4103, "Dst parent x exist as file", "x/y", {"a/f", "x"}},
        {"destination a file", {"a/f", "a/g"}, "a/f", "a/g", 4105, "File a/g exist as file", "a/g", {"a/f", "a/g"}},
        {"source missing", {"a/"}, "a/none", "a/g", 3001, "", "a/g", {"a/"}},
        {"directory with its marker and sub-directories",
         {"d/", "d/x", "d/sub/", "d/sub/y", "e/"},
         "d",
         "e/m",
         0,
         "",
         "e/m",
         {"e/", "e/m/", "e/m/sub/", "e/m/sub/y", "e/m/x"}},
        {"implicit directory", {"i/x", "i/y"}, "i", "j", 0, "", "j", {"j/x", "j/y"}},
    };
    for (int signer : {0, 3}) {
        use(signer);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kvy() ? " kvy" : " s3"));
            ASSERT_TRUE(emulator().reset());
            put(c.seeded);
            const size_t since = journalSize();
            auto moved = move(c.src, c.dst);
            EXPECT_EQ(moved.ctx->getStatus()->code, c.code) << moved.ctx->getStatus()->toString();
            if (!c.message.empty()) {
                EXPECT_EQ(*moved.ctx->getErrMsg(), c.message);
            }
            EXPECT_EQ(moved.dst, c.finalDst);
            EXPECT_EQ(keys(), c.after);
            if (c.code != 0) {
                EXPECT_EQ(writesSince(since), std::vector<std::string>{});
            }
        }
    }
}

// A copy keeps every source; a rename deletes exactly what it copied (an object beside the
// source with the same beginning stays) and leaves the source's parent a directory: its
// marker is written when absent and left as it is when present.
TEST_F(WdcMoveCallsEmulatorTest, CopyKeepsSourcesRenameCleansThemAndKeepsTheParent) {
    put({"p/d/", "p/d/x", "p/d2", "p/f", "q/"});
    auto copied = move("p/d", "q/d", false);
    ASSERT_TRUE(copied.ctx->isOk()) << copied.ctx->getStatus()->toString();
    EXPECT_EQ(keys(), (std::vector<std::string>{"p/d/", "p/d/x", "p/d2", "p/f", "q/", "q/d/", "q/d/x"}));

    auto renamed = move("p/d", "q/e");
    ASSERT_TRUE(renamed.ctx->isOk()) << renamed.ctx->getStatus()->toString();
    // The parent "p" had no marker: it gets one, since its last entries might have gone.
    EXPECT_EQ(keys(), (std::vector<std::string>{"p/", "p/d2", "p/f", "q/", "q/d/", "q/d/x", "q/e/", "q/e/x"}));

    // A marker that is there is not rewritten: it may carry the directory's meta info.
    const size_t since = journalSize();
    auto again = move("p/f", "q/f");
    ASSERT_TRUE(again.ctx->isOk()) << again.ctx->getStatus()->toString();
    for (const auto& write : writesSince(since)) EXPECT_NE(write, "PUT /test-bucket/p/") << write;
}

// A destination whose lookup is denied is not free: the rename stops before anything is
// written, with the denial.
TEST_F(WdcMoveCallsEmulatorTest, DeniedDestinationLookupStopsTheRename) {
    put({"a/f", "b/"});
    ASSERT_TRUE(emulator().addFault(R"({"method": "HEAD", "path_regex": "b%2Fg", "status": 403, "count": -1})"));
    const size_t since = journalSize();
    auto moved = move("a/f", "b/g");
    EXPECT_FALSE(moved.ctx->isOk());
    EXPECT_NE(moved.ctx->getStatus()->code, 3001);
    EXPECT_EQ(writesSince(since), std::vector<std::string>{});
    EXPECT_EQ(keys(), (std::vector<std::string>{"a/f", "b/"}));
}

// The sources a rename could not delete are its outcome, never hidden behind the marker
// write that follows.
TEST_F(WdcMoveCallsEmulatorTest, RenameReportsSourcesItCouldNotDelete) {
    put({"s/", "s/x", "s/y", "t/"});
    ASSERT_TRUE(emulator().configure(R"({"lock": ["test-bucket", "s/y"]})"));
    ASSERT_TRUE(emulator().addFault(R"({"method": "DELETE", "path_regex": "s%2Fy$", "status": 403, "count": -1})"));
    auto moved = move("s", "t/s", true, [](WdcCopyPathCall& call) { call.setQuiet(true); });
    EXPECT_FALSE(moved.ctx->isOk()) << "a source left in place is a failed rename";
    const auto after = keys();
    EXPECT_NE(std::find(after.begin(), after.end(), "s/y"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "t/s/y"), after.end());
}

// Patterns: only a single trailing "*" of the last name is a wildcard; matches are moved
// one by one, names beginning with "_" or "." left with ignoreHidden; a taken name stops
// the road (4105) or, with appendName, gets "_copy" until free; at the bucket root the key
// is the name; atomic renames refuse patterns.
TEST_F(WdcMoveCallsEmulatorTest, PatternsMoveTheirMatches) {
    struct Case {
        const char* name;
        std::vector<std::string> seeded;
        std::string src;
        std::string dst;
        bool ignoreHidden;
        bool appendName;
        int code;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"files and directories",
         {"a/c1", "a/c2/", "a/c2/x", "a/d1", "e/"},
         "a/c*",
         "e",
         false,
         false,
         0,
         {"a/", "a/d1", "e/", "e/c1", "e/c2/", "e/c2/x"}},
        {"hidden names left",
         {"a/_c", "a/.c", "a/c", "e/"},
         "a/*",
         "e",
         true,
         false,
         0,
         {"a/", "a/.c", "a/_c", "e/", "e/c"}},
        {"at the root",
         {"log1", "log2", "other", "e/"},
         "log*",
         "e",
         false,
         false,
         0,
         {"e/", "e/log1", "e/log2", "other"}},
        {"taken name stops", {"a/c1", "e/c1"}, "a/c*", "e", false, false, 4105, {"a/c1", "e/c1"}},
        {"taken name gets suffixes",
         {"a/c1", "e/c1", "e/c1_copy"},
         "a/c*",
         "e",
         false,
         true,
         0,
         {"a/", "e/c1", "e/c1_copy", "e/c1_copy_copy"}},
        {"star inside a name is literal",
         {"a/c*d", "a/cxd", "e/"},
         "a/c*d",
         "e",
         false,
         false,
         0,
         {"a/", "a/cxd", "e/", "e/c*d"}},
        {"nothing matches", {"a/x", "e/"}, "a/c*", "e", false, false, 0, {"a/x", "e/"}},
        {"listing fails", {"a/c1"}, "z/c*", "e", false, false, 4112, {"a/c1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        put(c.seeded);
        if (std::string(c.name) == "listing fails") {
            ASSERT_TRUE(
                emulator().addFault(R"({"method": "GET", "path_regex": "prefix=z", "status": 500, "count": -1})"));
        }
        auto moved = move(c.src, c.dst, true, [&](WdcCopyPathCall& call) {
            call.setIgnoreHidden(c.ignoreHidden);
            call.setAppendName(c.appendName);
        });
        EXPECT_EQ(moved.ctx->getStatus()->code, c.code) << moved.ctx->getStatus()->toString();
        EXPECT_EQ(keys(), c.after);
    }

    ASSERT_TRUE(emulator().reset());
    put({"a/c1", "e/"});
    const size_t since = journalSize();
    auto atomic = move("a/c*", "e", true, [](WdcCopyPathCall& call) { call.setAtomic(true); });
    EXPECT_EQ(atomic.ctx->getStatus()->code, 4001);
    EXPECT_EQ(*atomic.ctx->getErrMsg(), "The source path : a/c* is a folder, only atomic file rename is supported.");
    EXPECT_EQ(sentSince(since), std::vector<std::string>{});
}

// An atomic rename takes the lock of the final destination before its copy, holds it to
// the end, and never overwrites; a lock it does not get fails it before any write.
TEST_F(WdcMoveCallsEmulatorTest, AtomicRenameUnderTheLockOfItsFinalDestination) {
    struct Case {
        const char* name;
        std::shared_ptr<WfsStatus> answer;  // null: no lock service at all
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"taken", std::make_shared<WfsStatus>(0, ""), 0, ""},
        {"held by another", std::make_shared<WfsStatus>(4302, "failed write d/f row to table t"), 4302,
         "failed write d/f row to table t d/f"},
        {"not found", std::make_shared<WfsStatus>(4300, "no row"), 3001, "no row d/f"},
        {"no service", nullptr, 4000, "Failed to get rename lock."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        put({"a/", "a/f", "d/"});
        auto locks = std::make_shared<RecordingLocks>();
        if (c.answer) locks->answer = c.answer;
        const size_t since = journalSize();
        auto moved = move("a/f", "d", true, [&](WdcCopyPathCall& call) {
            call.setAtomic(true);
            call.setLockServiceFactory(
                [&](const std::shared_ptr<WdoAtomicRenameInfo>&) -> std::shared_ptr<AtomicRenameGuardLockImpl> {
                    if (!c.answer) return nullptr;
                    return locks;
                });
        });
        EXPECT_EQ(moved.ctx->getStatus()->code, c.code) << moved.ctx->getStatus()->toString();
        if (!c.message.empty()) {
            EXPECT_EQ(*moved.ctx->getErrMsg(), c.message);
        }
        if (!c.answer) {
            EXPECT_EQ(writesSince(since), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(locks->taken, std::vector<std::string>{"d/f"}) << "the lock guards the path written";
        if (c.code != 0) {
            EXPECT_EQ(writesSince(since), std::vector<std::string>{});
            EXPECT_EQ(keys(), (std::vector<std::string>{"a/", "a/f", "d/"}));
            continue;
        }
        EXPECT_EQ(locks->released, std::vector<std::string>{"d/f"});
        EXPECT_TRUE(locks->held.empty());
        EXPECT_EQ(keys(), (std::vector<std::string>{"a/", "d/", "d/f"}));
        const auto copies = emulator().journal().withMethod("PUT").withHeader("x-kvy-copy-source");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].header("x-kvy-forbid-overwrite"), std::optional<std::string>("true"));
    }

    // A directory is never renamed atomically, and no lock is asked for it.
    ASSERT_TRUE(emulator().reset());
    put({"dir/", "dir/x"});
    auto locks = std::make_shared<RecordingLocks>();
    auto moved = move("dir", "other", true, [&](WdcCopyPathCall& call) {
        call.setAtomic(true);
        call.setLockServiceFactory([&](const auto&) { return locks; });
    });
    EXPECT_EQ(moved.ctx->getStatus()->code, 4001);
    EXPECT_TRUE(locks->taken.empty());
}

// The directory copy under the path copy: a batch copy is a Kvy request, refused in the S3
// dialect before anything is sent; prefixes must be directory prefixes.
TEST_F(WdcMoveCallsEmulatorTest, DirectoryCopyRefusals) {
    put({"d/x"});
    struct Case {
        int signer;
        std::string src;
        std::string dst;
        int32_t batchSize;
        int code;
    };
    const std::vector<Case> cases = {
        {3, "d/", "e/", 2, 4001},
        {0, "d", "e/", 0, -1},
        {0, "d/", "e", 0, -1},
        {0, "d/", "e/", -1, 4120},
    };
    for (const auto& c : cases) {
        use(c.signer);
        const size_t since = journalSize();
        WdcCopyDirInnerCall copy(options);
        copy.setBucket(callStr("test-bucket"));
        copy.setSrcPath(callStr(c.src));
        copy.setDstPath(callStr(c.dst));
        copy.setBatchSize(c.batchSize);
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        copy.execute(ctx);
        EXPECT_EQ(ctx->getStatus()->code, c.code) << ctx->getStatus()->toString();
        EXPECT_EQ(sentSince(since), std::vector<std::string>{});
    }
    use(0);
    auto batched = move("d", "e", false, [](WdcCopyPathCall& call) { call.setBatchSize(5); });
    ASSERT_TRUE(batched.ctx->isOk()) << batched.ctx->getStatus()->toString();
    EXPECT_EQ(keys(), (std::vector<std::string>{"d/x", "e/x"}));
    EXPECT_EQ(emulator().journal().withMethod("POST").withPathContaining("copy").size(), 1u);
}

// The store's tables: copy (IO table) and rename (meta table) resolve both paths, refuse
// two buckets with 4131 before sending anything, and report through their result.
class WdcMoveTableCallsTest : public WdcMoveCallsEmulatorTest {
protected:
    void SetUp() override {
        WdcMoveCallsEmulatorTest::SetUp();
        store = wirax::testing::objectStore("kvy", emulator().endpoint());
        ASSERT_TRUE(store);
    }
    std::pair<std::shared_ptr<WdoStoreHandleCtx>, bool> copy(const std::string& src, const std::string& dst) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto io = store->getIOOperation();
        auto opts = io->copyOptions(ctx);
        opts->srcPath = callStr(src);
        opts->dstPath = callStr(dst);
        auto call = io->copyCall(ctx, opts);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (!call) return {ctx, false};
        store->perform(ctx, call);
        return {ctx, call->result};
    }
    std::pair<std::shared_ptr<WdoStoreHandleCtx>, bool> rename(const std::string& src, const std::string& dst,
                                                               const std::map<std::string, std::string>& keys = {},
                                                               bool atomic = false) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto meta = store->getMetaOperation();
        auto opts = meta->renameOptions(ctx);
        opts->srcPath = callStr(src);
        opts->dstPath = callStr(dst);
        opts->atomic = atomic;
        for (const auto& [key, value] : keys) opts->setString(key, value);
        auto call = meta->renameCall(ctx, opts);
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (!call) return {ctx, false};
        store->perform(ctx, call);
        return {ctx, call->result};
    }

    std::shared_ptr<WdoStore> store;
};

TEST_F(WdcMoveTableCallsTest, CopyAndRenameThroughTheStoreTables) {
    put({"t/", "t/f", "u/"});
    const size_t since = journalSize();
    for (bool renaming : {false, true}) {
        SCOPED_TRACE(renaming ? "rename" : "copy");
        auto [ctx, result] = renaming ? rename("kvy://b1/t/f", "kvy://b2/u/f") : copy("kvy://b1/t/f", "kvy://b2/u/f");
        EXPECT_EQ(ctx->getStatus()->code, 4131);
        EXPECT_EQ(*ctx->getErrMsg(), "rename srcBucket and dstBucket should be same, , srcBucket: b1, dstBucket: b2");
        EXPECT_FALSE(result);
    }
    EXPECT_EQ(sentSince(since), std::vector<std::string>{});

    auto [copyCtx, copied] = copy("kvy://test-bucket/t/f", "kvy://test-bucket/u");
    ASSERT_TRUE(copied) << copyCtx->getStatus()->toString();
    EXPECT_EQ(keys(), (std::vector<std::string>{"t/", "t/f", "u/", "u/f"}));

    auto [renameCtx, renamed] = rename("kvy://test-bucket/t/f", "kvy://test-bucket/u/g", {}, true);
    ASSERT_TRUE(renamed) << renameCtx->getStatus()->toString();
    EXPECT_EQ(keys(), (std::vector<std::string>{"t/", "u/", "u/f", "u/g"}));
    // Without a lock service the store itself refuses an overwrite.
    const auto copies = emulator().journal().withMethod("PUT").withHeader("x-kvy-copy-source");
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(copies[copies.size() - 1].header("x-kvy-forbid-overwrite"), std::optional<std::string>("true"));

    auto [taken, refused] = rename("kvy://test-bucket/u/f", "kvy://test-bucket/u/g");
    EXPECT_EQ(taken->getStatus()->code, 4105);
    EXPECT_FALSE(refused);

    auto [badCtx, bad] =
        rename("kvy://test-bucket/u/f", "kvy://test-bucket/u/h", {{"WDO_RENAME_OPTS_BATCH_SIZE", "x"}});
    EXPECT_EQ(badCtx->getStatus()->code, 1008);
    EXPECT_FALSE(bad);
}

}  // namespace wdc_move_test

namespace wdc_move_test {

// The pairs a batch copy answers as failed are copied again one by one, each to the
// destination planned for its source (never the target the answer names); a source the
// answer names outside the batch is never copied, and an answer that cannot be read fails
// the copy.
TEST_F(WdcMoveCallsEmulatorTest, BatchCopyMendsOnlyItsOwnFailedPairs) {
    struct Case {
        const char* name;
        const char* config;  // emulator switches, or null
        const char* fault;   // a fault rule, or null
        bool ok;
    };
    const std::vector<Case> cases = {
        {"one pair failed", R"({"batch_copy_fail": [{"source": "d/y", "report_target": "elsewhere"}]})", nullptr, true},
        {"a source outside the batch", R"({"batch_copy_fail": [{"source": "d/y", "report_source": "other"}]})", nullptr,
         true},
        {"an answer that is no XML", nullptr,
         R"({"method": "POST", "path_regex": "copy", "status": 200, "body": "<BatchCopyResult"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(emulator().reset());
        put({"d/x", "d/y", "d/z", "other"});
        if (c.config) {
            ASSERT_TRUE(emulator().configure(c.config));
        }
        if (c.fault) {
            ASSERT_TRUE(emulator().addFault(c.fault));
        }
        auto copied = move("d", "e", false, [](WdcCopyPathCall& call) { call.setBatchSize(10); });
        EXPECT_EQ(copied.ctx->isOk(), c.ok) << copied.ctx->getStatus()->toString();
        const auto after = keys();
        EXPECT_EQ(std::find(after.begin(), after.end(), "elsewhere"), after.end());
        if (c.ok) {
            EXPECT_EQ(after, (std::vector<std::string>{"d/x", "d/y", "d/z", "e/x", "e/y", "e/z", "other"}));
            const auto single = emulator().journal().withMethod("PUT").withHeader("x-kvy-copy-source");
            ASSERT_EQ(single.size(), 1u);
            EXPECT_EQ(single[0].decodedPath(), "/test-bucket/e/y");
        } else {
            EXPECT_EQ(emulator().journal().withMethod("PUT").withHeader("x-kvy-copy-source").size(), 0u);
        }
    }
}

// A rename whose batch copy lost its answer cannot tell which pairs the batch stored: it
// removes each destination that holds the copy of its source and sends nothing for one the
// batch left empty, and every source stays.
TEST_F(WdcMoveCallsEmulatorTest, ARenameWhoseBatchAnswerIsLostRemovesOnlyTheCopiesItMade) {
    put({"d/x", "d/y", "d/z"});
    // Every answer of the batch is lost, whoever sends it again, and the batch never copies d/y.
    ASSERT_TRUE(emulator().configure(R"({"batch_copy_fail": [{"source": "d/y", "count": -1}]})"));
    ASSERT_TRUE(
        emulator().addFault(R"({"method": "POST", "path_regex": "\\?copy", "drop_answer": true, "count": -1})"));
    options->setRetryCount(0);
    const size_t before = journalSize();
    auto moved = move("d", "e", true, [](WdcCopyPathCall& call) { call.setBatchSize(10); });
    EXPECT_FALSE(moved.ctx->isOk());
    EXPECT_EQ(keys(), (std::vector<std::string>{"d/x", "d/y", "d/z"}));
    std::vector<std::string> removals;
    for (const auto& write : writesSince(before))
        if (write.starts_with("DELETE ")) removals.push_back(write);
    std::sort(removals.begin(), removals.end());
    EXPECT_EQ(removals, (std::vector<std::string>{"DELETE /test-bucket/e/x", "DELETE /test-bucket/e/z"}));
}

}  // namespace wdc_move_test
