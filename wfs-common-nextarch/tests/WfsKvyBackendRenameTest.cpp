// Rename of the object-store adapter under a caller's lock. The object store's meta table
// has no path rename yet, so these tests run the adapter on a store kind of their own: the
// object store with a meta table whose rename moves one object on the emulator (copy, then
// delete) and records the options it was given. The lock service is an in-memory double
// that releases only for the holder that has the lock.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wfs-common-nextarch/core/cloudbackend/WfsKvyBackend.h"
#include "wfs-common-nextarch/tests/WfsKvyBackendFixture.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/common/WdcStoreSystem.h"
#include "wirax-cloud/ccapi/meta/WdcMetaOperation.h"
#include "wirax-cloud/core/meta/AtomicRenameGuardLock.h"
#include "wirax-cloud/core/meta/AtomicRenameGuardLockImpl.h"
#include "wirax-store/core/WdoBuiltinKinds.h"
#include "wirax-store/core/WdoCopyObjectCall.h"
#include "wirax-store/core/WdoDeleteObjectCall.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

std::shared_ptr<std::string> rtext(const std::string& value) { return wfs_backend_testing::text(value); }

// What the store's rename was asked, one entry per call.
struct RenameSeen {
    std::string src, dst;
    bool atomic, appendName, ignoreHidden, prefixMove;
    int32_t batchSize;
    // A map held by value, so a string the caller put on the request can still be looked up after
    // the call object and its options are gone.
    std::map<std::string, std::string> options;
};
// A function-local static, because the store and its calls are built outside the test body and
// hold no pointer to the test. It outlives a single test, so SetUp empties it.
std::vector<RenameSeen>& renamesSeen() {
    static std::vector<RenameSeen> seen;
    return seen;
}
// Run inside the store's rename, while the adapter holds its lock.
std::function<void()>& duringRename() {
    // An empty function means no hook. The tests store lambdas that capture their locals by
    // reference, so a hook left behind would refer to variables that no longer exist; SetUp and
    // TearDown both reset it.
    static std::function<void()> hook;
    return hook;
}

// Moves the one object a kvy://bucket/key URL names: copy to the destination, delete the source.
class MovingRenameCall : public WdoRenameCall {
public:
    MovingRenameCall(std::shared_ptr<WdoRenameOptions> options, std::weak_ptr<WdoStore> store)
        : WdoRenameCall(std::move(options)), store_(std::move(store)) {}

    // Records the options, runs the hook, then copies and deletes through the object table of the
    // same store. An error of either step stays on ctx, which is how the caller learns of it.
    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override {
        renamesSeen().push_back({*options->srcPath, *options->dstPath, options->atomic, options->appendName,
                                 options->ignoreHidden, options->prefixMove, options->batchSize, options->getAll()});
        // The hook runs after the options are recorded and before the copy, so what it sees is the
        // state with the object still under its source key.
        if (duringRename()) duringRename()();
        auto store = store_.lock();
        auto table = store->getObjectOperation();
        auto keyOf = [](const std::string& url) { return url.substr(url.find('/', url.find("://") + 3) + 1); };
        auto copy = table->copyObjectOptions(ctx);
        copy->srcBucket = rtext("test-bucket");
        copy->srcKey = rtext(keyOf(*options->srcPath));
        copy->bucket = rtext("test-bucket");
        copy->key = rtext(keyOf(*options->dstPath));
        store->perform(ctx, table->copyObjectCall(ctx, copy));
        // A failed copy must stop here, or the source would be deleted with no copy made. A source
        // that is already gone ends here too, with the store's NoSuchKey on ctx.
        if (!ctx->isOk()) return;
        auto removal = table->deleteObjectOptions(ctx);
        removal->bucket = copy->srcBucket;
        removal->key = copy->srcKey;
        store->perform(ctx, table->deleteObjectCall(ctx, removal));
        result = ctx->isOk();
    }

private:
    // Weak, so that a call object does not keep its store alive.
    std::weak_ptr<WdoStore> store_;
};

class MovingMeta : public WdcMetaOperation {
public:
    // The refusal puts code 4001 on the context and returns no call, which lets a test reach the
    // road where the adapter holds the lock but has nothing to execute.
    std::shared_ptr<WdoRenameCall> renameCall(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                              std::shared_ptr<WdoRenameOptions> options) override {
        if (refuse) {
            ctx->setError(4001, "rename refused");
            return nullptr;
        }
        return std::make_shared<MovingRenameCall>(std::move(options), store);
    }
    // The store owns this table through its meta member. A shared pointer back would form a cycle,
    // and neither of the two would ever be freed.
    std::weak_ptr<WdoStore> store;
    bool refuse = false;
};

class MovingStore : public WdcStoreSystem {
public:
    // One name ties three places together: the type MovingStoreConfig reports, the kind registered
    // in SetUp, and the prefix of the cache key. They have to agree for the adapter to end up on
    // this store.
    static constexpr const char* kType = "MovingRenameTestStore";
    using WdcStoreSystem::WdcStoreSystem;

    // Follows the base class on whether there is a meta table at all, and swaps in the moving one
    // only when there is. Before create has set meta, the answer is null in either case.
    std::shared_ptr<WdoMetaOperation> getMetaOperation() override {
        return WdcStoreSystem::getMetaOperation() ? meta : nullptr;
    }

    // The creator registered for this kind. It initialises the store on a handle of its own, so a
    // failure has to be copied to the caller's ctx before null is returned.
    static std::shared_ptr<WdoStore> create(std::shared_ptr<WdoHandleCtx> ctx, std::shared_ptr<WdoStoreConfig> config) {
        auto store = std::make_shared<MovingStore>(config, config->storeUri);
        auto handle = store->createStoreHandleCtx(nullptr);
        store->init(handle, config->loginUser);
        if (!handle->isOk()) {
            ctx->setError(handle->getStatus()->code, handle->getStatus()->message);
            return nullptr;
        }
        // The table is attached only after init has succeeded, and it needs the finished shared
        // pointer to the store for its weak reference.
        store->meta = std::make_shared<MovingMeta>();
        store->meta->store = store;
        return store;
    }

    std::shared_ptr<MovingMeta> meta;
};

class MovingStoreConfig : public WdcStoreConfig {
public:
    // The type text is what selects MovingStore; the remaining settings are those of an ordinary
    // object-store config.
    const char* type() override { return MovingStore::kType; }
};

// A lock table keyed by (name, key) holding each lock's holder value; every call is written
// down as "lock name key" or "unlock name key".
class LockTable : public AtomicRenameGuardLockImpl {
public:
    // An empty row stands for a free lock, since looking a row up creates it empty. A second lock
    // by the same holder value succeeds; a different holder gets an IO error that names the
    // present one.
    std::shared_ptr<WfsStatus> lock(const std::shared_ptr<std::string>& name, const std::shared_ptr<std::string>& key,
                                    const std::shared_ptr<std::string>& holder) override {
        // The call and its holder are written down before any refusal, so attempts that fail are
        // counted as well.
        calls.push_back("lock " + *name + " " + *key);
        holders.push_back(*holder);
        if (refusal) return refusal;
        auto& row = rows[{*name, *key}];
        if (!row.empty() && row != *holder) return WfsStatus::IOError("lock held by " + row);
        row = *holder;
        return WfsStatus::OK();
    }
    std::shared_ptr<WfsStatus> unlock(const std::shared_ptr<std::string>& name, const std::shared_ptr<std::string>& key,
                                      const std::shared_ptr<std::string>& holder) override {
        calls.push_back("unlock " + *name + " " + *key);
        auto row = rows.find({*name, *key});
        // The holder value is compared as well as the row, so a late unlock cannot remove a lock
        // that has since passed to someone else. The row stays untouched on this error.
        if (row == rows.end() || row->second != *holder) return WfsStatus::IOError("lock not held by " + *holder);
        // The row is erased, not blanked, so an empty rows map shows that everything taken was
        // given back.
        rows.erase(row);
        return WfsStatus::OK();
    }

    // When set, lock returns this status without looking at rows; when null, the rows decide.
    std::shared_ptr<WfsStatus> refusal;
    std::vector<std::string> calls;
    std::vector<std::string> holders;
    // Maps the pair of lock name and key to the holder value. Tests write to it directly to play
    // another holder.
    std::map<std::pair<std::string, std::string>, std::string> rows;
};

class WfsKvyBackendRenameTest : public wfs_backend_testing::WfsKvyBackendFixture {
protected:
    void SetUp() override {
        WfsKvyBackendFixture::SetUp();
        // Registered before a test builds its backend, because init has to find a creator for the
        // type the config reports. The prefix keeps the cache keys of this kind apart from those
        // of other store kinds.
        WdoBuiltinKinds::addStore(
            MovingStore::kType,
            [](std::shared_ptr<WdoHandleCtx> /*ctx*/, std::shared_ptr<WdoStoreConfig> config) {
                return std::string("TYPE:") + MovingStore::kType + "." + *config->getCacheKey();
            },
            &MovingStore::create);
        renamesSeen().clear();
        duringRename() = nullptr;
    }
    void TearDown() override { duringRename() = nullptr; }

    // Builds an adapter on the moving store and also fetches that store's meta table, so a test
    // can make it refuse. The caller gets the adapter; the table is left in movingMeta.
    std::shared_ptr<WfsKvyBackend> movingBackend() {
        auto c = std::make_shared<MovingStoreConfig>();
        // Kept in a local so that the config lives as long as the loop over its settings.
        const auto settings = config();
        for (const auto& [k, v] : settings->getAll()) c->setString(k, v);
        auto made = std::make_shared<WfsKvyBackend>(c);
        auto status = made->init(rtext("kvy://test-bucket/data"));
        EXPECT_TRUE(status->ok()) << status->toString();
        // The meta table of the store this adapter runs on.
        c->storeUri = rtext("kvy://test-bucket/data");
        auto ctx = std::make_shared<WdoHandleCtx>();
        // Asks the repository with the same config and URI that the adapter uses, counting on its
        // cache to return the adapter's own store. With a different instance, setting refuse on
        // movingMeta would have no effect on the adapter.
        auto moving =
            std::dynamic_pointer_cast<MovingStore>(WdoStoreService::getInstance()->getRepository()->getStore(ctx, c));
        movingMeta = moving ? moving->meta : nullptr;
        EXPECT_TRUE(movingMeta);
        return made;
    }
    std::shared_ptr<MovingMeta> movingMeta;
    // Operator[] in rapidjson requires the member to exist, so the bucket must already be in the
    // emulator's state; the tests seed it first.
    static bool exists(const std::string& key) { return (*state())["buckets"]["test-bucket"].HasMember(key.c_str()); }
};

TEST_F(WfsKvyBackendRenameTest, RenamesUnderTheLockAndGivesItBackOnEveryRoad) {
    seed(R"([{"key": "data/d/", "size": 0}, {"key": "data/d/x", "size": 3}, {"key": "top", "size": 2}])");
    auto store = movingBackend();
    auto locks = std::make_shared<LockTable>();
    // The lock's key is the full destination URL, not the source, so two renames onto the same
    // target contend for the same row.
    const std::string lockLine = "KVY_RENAME kvy://test-bucket/data/e/x";

    auto request =
        std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/data/d/x"), rtext("kvy://test-bucket/data/e/x"));
    request->lockImpl = locks;
    request->atomic = true;  // the lock replaces the store's own
    request->appendName = true;
    request->batchSize = 7;
    request->prefixMove = true;
    request->ignoreHidden = true;
    request->deleteSrcParentMarker = true;
    request->options = std::make_shared<WdoOperationOptions>();
    request->options->setString("caller.mark", "c1");
    // The lock is held while the store renames.
    bool heldDuring = false;
    // Evaluated between lock and unlock, from inside the store's rename. Checking rows after the
    // rename could not show this, because the row is erased by then.
    duringRename() = [&] { heldDuring = locks->rows.count({"KVY_RENAME", "kvy://test-bucket/data/e/x"}) == 1; };
    auto status = store->rename(request);
    ASSERT_TRUE(status->ok()) << status->toString();
    EXPECT_TRUE(heldDuring);
    EXPECT_EQ(locks->calls, (std::vector<std::string>{"lock " + lockLine, "unlock " + lockLine}));
    EXPECT_TRUE(locks->rows.empty());
    ASSERT_EQ(renamesSeen().size(), 1u);
    const auto& seen = renamesSeen()[0];
    EXPECT_EQ(seen.src, "kvy://test-bucket/data/d/x");
    EXPECT_EQ(seen.dst, "kvy://test-bucket/data/e/x");
    // The request asked for atomic, yet the store sees false: with a caller's lock in place the
    // adapter turns the store's own guarding off and passes the other flags unchanged.
    EXPECT_FALSE(seen.atomic);
    EXPECT_TRUE(seen.appendName && seen.ignoreHidden && seen.prefixMove);
    EXPECT_EQ(seen.batchSize, 7);
    EXPECT_EQ(seen.options.at("caller.mark"), "c1");
    EXPECT_TRUE(exists("data/e/x"));
    EXPECT_FALSE(exists("data/d/x"));
    EXPECT_FALSE(exists("data/d/")) << "the source parent's marker is deleted";

    // The store's rename fails (the source is gone): still exactly one unlock.
    locks->calls.clear();
    // The same request again. Its source was moved by the first run, so the copy fails and the
    // rename ends before the delete.
    status = store->rename(request);
    EXPECT_EQ(static_cast<int>(status->getCode()), 30005);
    EXPECT_NE(status->getMessage().find("NoSuchKey"), std::string::npos) << status->getMessage();
    EXPECT_EQ(locks->calls, (std::vector<std::string>{"lock " + lockLine, "unlock " + lockLine}));
    EXPECT_TRUE(locks->rows.empty());

    // Each guard holds under a value of its own.
    ASSERT_EQ(locks->holders.size(), 2u);
    // Only calls was cleared between the runs, so holders still has the value of the first rename
    // next to that of the second.
    EXPECT_NE(locks->holders[0], locks->holders[1]);
    EXPECT_EQ(locks->holders[0].size(), 32u);
}

TEST_F(WfsKvyBackendRenameTest, ALockNotObtainedRenamesNothing) {
    seed(R"([{"key": "data/a", "size": 1}])");
    auto store = movingBackend();
    struct Case {
        std::string name;
        std::shared_ptr<WfsStatus> refusal;  // none: the lock is held by someone else
        int code;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {"refused", WfsStatus::IOError("m"), 30005, "IO error: m"},
             {"invalid", WfsStatus::InvalidArgument("bad key"), 30004, "Invalid argument: bad key"},
             {"held elsewhere", nullptr, 30005, "IO error: lock held by other-holder"},
         }) {
        SCOPED_TRACE(c.name);
        auto locks = std::make_shared<LockTable>();
        locks->refusal = c.refusal;
        // Present in each case, but it decides only the last one: with refusal null, lock goes on
        // to the row, finds a different holder and reports it.
        locks->rows[{"KVY_RENAME", "kvy://test-bucket/data/b"}] = "other-holder";
        auto request =
            std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/data/a"), rtext("kvy://test-bucket/data/b"));
        request->lockImpl = locks;
        // Asked for on purpose: the zero requests expected below then also show that the marker
        // deletion is skipped when the lock is not obtained.
        request->deleteSrcParentMarker = true;
        // Drops what seeding and set-up sent, so the count below covers the rename alone.
        clearJournal();
        auto status = store->rename(request);
        EXPECT_EQ(static_cast<int>(status->getCode()), c.code);
        EXPECT_EQ(status->getMessage(), c.message);
        EXPECT_EQ(locks->calls.size(), 1u) << "no unlock for a lock not taken";
        EXPECT_EQ(locks->rows.at({"KVY_RENAME", "kvy://test-bucket/data/b"}), "other-holder");
        EXPECT_TRUE(renamesSeen().empty());
        EXPECT_EQ(requests(), 0);
    }
}

TEST_F(WfsKvyBackendRenameTest, ALockTakenOverIsNotReleasedByTheFormerHolder) {
    seed(R"([{"key": "data/a", "size": 1}])");
    auto store = movingBackend();
    auto locks = std::make_shared<LockTable>();
    // While the rename runs, its lock is broken as stale and taken by another holder.
    duringRename() = [&] { locks->rows[{"KVY_RENAME", "kvy://test-bucket/data/b"}] = "newcomer"; };
    auto request =
        std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/data/a"), rtext("kvy://test-bucket/data/b"));
    request->lockImpl = locks;
    // The unlock at the end fails because the row now names the newcomer, but that failure does
    // not turn a finished rename into an error.
    EXPECT_TRUE(store->rename(request)->ok());
    EXPECT_EQ(locks->calls.size(), 2u);
    EXPECT_EQ(locks->rows.at({"KVY_RENAME", "kvy://test-bucket/data/b"}), "newcomer");
}

TEST_F(WfsKvyBackendRenameTest, WithoutALockTheStoresAtomicFlagIsPassedOn) {
    seed(R"([{"key": "data/p/q", "size": 1}, {"key": "data/r", "size": 1}, {"key": "top", "size": 1}])");
    auto store = movingBackend();
    // The first pass moves data/p/q to moved/1 and the second data/r to moved/2. The object
    // moved/1 is the source of a case further down.
    for (bool atomic : {true, false}) {
        auto request =
            std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/data/" + std::string(atomic ? "p/q" : "r")),
                                                 rtext("kvy://test-bucket/moved/" + std::string(atomic ? "1" : "2")));
        request->atomic = atomic;
        ASSERT_TRUE(store->rename(request)->ok());
        EXPECT_EQ(renamesSeen().back().atomic, atomic);
    }

    // Marker deletion: at the top of the bucket nothing is deleted; a failed deletion is
    // only logged.
    struct Case {
        std::string src, dst;
        bool failDelete;
        int deletes;
    };
    // The key top has no slash, hence no parent marker and no delete. The parent of moved/1 is
    // moved/, whose single delete is sent and refused.
    for (const auto& c : std::vector<Case>{{"top", "top2", false, 0}, {"moved/1", "moved/3", true, 1}}) {
        SCOPED_TRACE(c.src);
        auto request = std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/" + c.src),
                                                            rtext("kvy://test-bucket/" + c.dst));
        request->deleteSrcParentMarker = true;
        // The pattern ends right after the encoded slash, so it matches the marker's path but not
        // that of moved/1, whose own delete must succeed for the rename to work.
        if (c.failDelete)
            emulator().request(
                "POST", "/__control/error",
                R"({"code": "AccessDenied", "method": "DELETE", "path_regex": "moved%2F$", "count": 1})");
        clearJournal();
        EXPECT_TRUE(store->rename(request)->ok());
        int markerDeletes = 0;
        // The rename also deletes the source object. Only paths ending in an encoded slash are
        // markers, so moved%2F1 is not counted.
        for (const auto& s : seen())
            if (s.method == "DELETE" && s.path.ends_with("%2F")) ++markerDeletes;
        EXPECT_EQ(markerDeletes, c.deletes);
        EXPECT_TRUE(exists(c.dst));
        EXPECT_FALSE(exists(c.src));
    }
}

TEST_F(WfsKvyBackendRenameTest, ARenameCallThatCannotBeMadeStillGivesTheLockBack) {
    seed(R"([{"key": "data/a", "size": 1}])");
    auto store = movingBackend();
    auto locks = std::make_shared<LockTable>();
    auto request =
        std::make_shared<WfsBeRenameRequest>(rtext("kvy://test-bucket/data/a"), rtext("kvy://test-bucket/data/b"));
    request->lockImpl = locks;
    movingMeta->refuse = true;
    clearJournal();
    auto status = store->rename(request);
    // The table belongs to a store that came from the repository's cache, so the flag is cleared
    // as soon as the rename has been tried.
    movingMeta->refuse = false;
    // The 4001 set by the meta table reaches the caller as 30004, with its message unchanged.
    EXPECT_EQ(static_cast<int>(status->getCode()), 30004);
    EXPECT_EQ(status->getMessage(), "rename refused");
    // One lock and one unlock: the lock is taken before the call object is asked for, so this
    // early exit has to release it too.
    EXPECT_EQ(locks->calls.size(), 2u);
    EXPECT_TRUE(locks->rows.empty());
    EXPECT_EQ(requests(), 0);
}

}  // namespace
