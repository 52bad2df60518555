// The object store's setOwner, setPermission and setMeta, and its restore, unarchive and
// putTagging, through the meta table against the object-store emulator in both dialects:
// what is written (meta info, kept metadata and class, the ETag condition), what is refused
// before any request, the per-object rules of the directory walkers and their result lists.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/RequestJournal.h"
#include "wirax-cloud/core/WdcBuiltinKinds.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcStorageClassInnerCalls.h"
#include "wirax-cloud/core/object/call/WdcCopyObjectInnerCall.h"
#include "wirax-cloud/core/object/call/WdcHeadObjectInnerCall.h"
#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"
#include "wirax-cloud/tests/WdcCallTestSupport.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetaOptionRecords.h"
#include "wirax-store/core/WdoPutTaggingCall.h"
#include "wirax-store/core/WdoRestoreCall.h"
#include "wirax-store/core/WdoRestoreResult.h"
#include "wirax-store/core/WdoSetMetaCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoUnarchiveCall.h"
#include "wirax-store/core/WdoUnarchiveResult.h"

namespace wdc_meta_update_test {

using wirax::testing::callStr;

// One row per wire dialect. The scheme builds the paths given to the store, the signer is used by
// the test's own direct calls, and the prefix turns a bare name into a full header name:
// "storage-class" becomes x-kvy-storage-class or x-amz-storage-class, so one test body can check
// both dialects.
struct Dialect {
    const char* scheme;
    int signer;  // index into kCallSigners
    const char* prefix;
};
// The signer numbers are positions in kCallSigners. They must follow that array's order: a
// reordering still compiles, but the direct calls would then be signed for another entry.
const Dialect kKvy = {"kvy", 0, "x-kvy-"};
const Dialect kS3 = {"s3", 3, "x-amz-"};
const std::vector<Dialect> kBothDialects = {kKvy, kS3};

// A named array, because EmulatorSuite takes the script as a template argument and a string
// literal cannot be one.
inline constexpr char kScript[] = "object_store.py";

// A test calls use() first; it picks the dialect and builds the store and meta table the other
// helpers rely on. After that there are three ways in: operations through the meta table, direct
// calls signed by writer(), and control requests that seed or read the emulator. Keeping them
// apart lets a test prepare and inspect objects without the code under test.
class WdcMetaUpdateCallsEmulatorTest : public wirax::testing::EmulatorSuite<kScript> {
protected:
    // The base SetUp comes first, and the kinds are registered before use() builds a store. SetUp
    // runs for each test, so registerAll is called again and again in one process and has to allow
    // that.
    void SetUp() override {
        EmulatorSuite::SetUp();
        WdcBuiltinKinds::registerAll();
    }
    // Resets the emulator before it builds the store, since the loops over both dialects use the
    // same keys in each pass. A test that takes a mark() does so after this call.
    void use(const Dialect& d) {
        dialect = d;
        emulator().request("POST", "/__control/reset");
        store = wirax::testing::objectStore(d.scheme, emulator().endpoint());
        ASSERT_TRUE(store);
        meta = store->getMetaOperation();
    }
    // Builds new options on each call from the current dialect, so it must not be called before
    // use(). Calls made with it go straight to the emulator's endpoint and pass neither the store
    // nor the meta table.
    std::shared_ptr<WdcObjectHttpOptions> writer() const {
        return wirax::testing::callOptions(emulator().endpoint(), wirax::testing::kCallSigners[dialect.signer]);
    }
    std::string header(const char* name) const { return std::string(dialect.prefix) + name; }
    // A key that ends in a slash is written with an empty body and so becomes a directory marker;
    // other keys get the three bytes "abc". The header names are sent as given, so callers build
    // them with header().
    void put(const std::string& key, const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        auto status = wirax::testing::rawPut(writer(), key, key.ends_with('/') ? "" : "abc", headers);
        ASSERT_EQ(status->code, 0) << key << ": " << status->toString();
    }
    // Takes JSON objects separated by commas, without the brackets, and puts the text into the
    // request as it is. Unlike put(), it can state a size and a restore state, which the restore
    // and unarchive tests need.
    void seed(const std::string& objects) {
        ASSERT_EQ(
            emulator()
                .request("POST", "/__control/objects", R"({"bucket": "test-bucket", "objects": [)" + objects + "]}")
                .status,
            200);
    }
    // The parsed document owns its strings, so a caller that keeps a reference to a value inside
    // must keep the document in a local variable as well. A temporary is enough only for a check
    // within one expression.
    rapidjson::Document state() const {
        rapidjson::Document doc;
        doc.Parse(emulator().request("GET", "/__control/state").body.c_str());
        return doc;
    }
    // The stored headers of one object ("" for a header it lacks; "<absent>" when there is
    // no such object).
    std::map<std::string, std::string> stored(const std::string& key) const {
        auto doc = state();
        std::map<std::string, std::string> out;
        const auto& bucket = doc["buckets"]["test-bucket"];
        // The member is tested first because rapidjson's operator[] asserts on a missing name. The
        // bucket above is indexed without such a test, so it has to exist by the time this runs.
        if (!bucket.HasMember(key.c_str())) return {{"<absent>", ""}};
        for (const auto& h : bucket[key.c_str()]["headers"].GetObject()) out[h.name.GetString()] = h.value.GetString();
        return out;
    }
    // Sends its HEAD on a handle of its own, so a failure is reported here and does not touch the
    // handle of the operation under test. The request is still one to the emulator: a test that
    // counts requests calls this before mark() or after sentSince().
    std::shared_ptr<WdcHeadObjectInnerResponse> head(const std::string& key) const {
        WdcHeadObjectInnerCall call(writer());
        call.setBucket(callStr("test-bucket"));
        call.setObject(callStr(key));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call.execute(ctx);
        EXPECT_TRUE(ctx->isOk()) << key << ": " << ctx->getStatus()->toString();
        return call.getResponse();
    }
    // A position in the request journal, taken as its current length. sentSince() later returns
    // the entries from there on, so preparation done before the mark is left out of the count.
    size_t mark() const { return emulator().journal().size(); }
    std::vector<wirax::testing::JournalEntry> sentSince(size_t since) const {
        // The journal is fetched once into a local, so both iterators below belong to the same
        // vector.
        const auto journal = emulator().journal();
        return {journal.begin() + static_cast<long>(since), journal.end()};
    }
    std::string url(const std::string& path) const { return std::string(dialect.scheme) + "://test-bucket/" + path; }

    // A template because the option records are of different types that share only setString. The
    // keys are applied last, over what the table and the helper have already put into the record.
    template <class Options>
    void applyKeys(Options& record, const std::map<std::string, std::string>& keys) {
        for (const auto& [k, v] : keys) record.setString(k, v);
    }
    // Runs a call of the table and returns the handle.
    template <class Call>
    std::shared_ptr<WdoStoreHandleCtx> run(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const Call& call) {
        // A null call means that the table's factory refused the operation. That is a test
        // failure, reported with the status the factory left on the handle; perform is then
        // skipped and the helpers return false or a null result instead of reading a missing call.
        EXPECT_TRUE(call) << ctx->getStatus()->toString();
        if (call) store->perform(ctx, call);
        return ctx;
    }

    // The handle is kept beside the result because the code and message of a failure are on the
    // handle, while the result is read from the call once perform has returned.
    struct Outcome {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        bool result = false;
    };
    // Null and "" are different inputs here: a null user or group leaves the record's field null,
    // while "" passes an empty string. The tests use both, a null group for "bob" and an empty
    // user before "wheel".
    Outcome setOwner(const std::string& path, const char* user, const char* group,
                     const std::map<std::string, std::string>& keys = {}) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->setOwnerOptions(ctx);
        record->path = callStr(url(path));
        record->user = user ? callStr(user) : nullptr;
        record->group = group ? callStr(group) : nullptr;
        applyKeys(*record, keys);
        auto call = meta->setOwnerCall(ctx, record);
        run(ctx, call);
        return {ctx, call && call->result};
    }
    Outcome setPermission(const std::string& path, int16_t mode, const std::map<std::string, std::string>& keys = {}) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->setPermissionOptions(ctx);
        record->path = callStr(url(path));
        record->permission = mode;
        applyKeys(*record, keys);
        auto call = meta->setPermissionCall(ctx, record);
        run(ctx, call);
        return {ctx, call && call->result};
    }
    // A null info is a valid argument: it asks for the meta info to be removed.
    Outcome setMeta(const std::string& path, std::shared_ptr<WdoFileMetaInfo> info) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->setMetaOptions(ctx);
        record->path = callStr(url(path));
        record->metaInfo = std::move(info);
        auto call = meta->setMetaCall(ctx, record);
        run(ctx, call);
        return {ctx, call && call->result};
    }
    // The result pointer tells two kinds of failure apart. It is null when the arguments are
    // refused or the path is missing; when an object was found but refused, it is set and the
    // object is in its skip list.
    struct Restored {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoRestoreResult> result;
    };
    // The days are a field of the record, but the tier has none here and travels as a string
    // option in keys. Without that key no tier is asked for.
    Restored restore(const std::string& path, int32_t days, const std::map<std::string, std::string>& keys = {}) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->restoreOptions(ctx);
        record->path = callStr(url(path));
        record->days = days;
        applyKeys(*record, keys);
        auto call = meta->restoreCall(ctx, record);
        run(ctx, call);
        return {ctx, call ? call->result : nullptr};
    }
    struct Unarchived {
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<WdoUnarchiveResult> result;
    };
    // The code is the Kvy number of the target class, from 1 for Standard, 2 for IA and 3 for
    // Archive to 4 for ColdArchive and 5 for DeepColdArchive.
    Unarchived unarchive(const std::string& path, int8_t code) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->unarchiveOptions(ctx);
        record->path = callStr(url(path));
        record->storageClass = code;
        auto call = meta->unarchiveCall(ctx, record);
        run(ctx, call);
        return {ctx, call ? call->result : nullptr};
    }
    // The pairs are added to the tag container that putTaggingOptions has already created in the
    // record. Empty keys and values are passed on as they are, so that dropping them is left to
    // the call.
    Outcome putTagging(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags) {
        auto ctx = store->createStoreHandleCtx(nullptr);
        auto record = meta->putTaggingOptions(ctx);
        record->path = callStr(url(path));
        for (const auto& [k, v] : tags) record->tags->emplace(callStr(k), callStr(v));
        auto call = meta->putTaggingCall(ctx, record);
        run(ctx, call);
        return {ctx, call && call->result};
    }
    // The tag pairs the store holds for a key, as "k=v" lines in stored order.
    std::vector<std::string> tagsOf(const std::string& key) const {
        auto doc = state();
        std::vector<std::string> out;
        const auto& tags = doc["reads"]["tags"];
        const std::string name = "test-bucket/" + key;
        // A key without tags gives an empty list, and so does a key that does not exist; a check
        // for "no tags" cannot tell the two apart.
        if (!tags.HasMember(name.c_str())) return out;
        for (const auto& pair : tags[name.c_str()].GetArray())
            out.push_back(std::string(pair[0].GetString()) + "=" + pair[1].GetString());
        // The lines are sorted by their text, so the tags of two objects compare equal whatever
        // order their pairs are held in.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Copies the strings out of their pointers, so that a comparison looks at the text and not at
    // addresses. The order is kept, which makes an equality check cover the order of the results
    // too. The list must not be null.
    std::vector<std::string> keysOf(const std::shared_ptr<std::vector<std::shared_ptr<std::string>>>& list) const {
        std::vector<std::string> out;
        for (const auto& k : *list) out.push_back(*k);
        return out;
    }
    // Keyed by path, so the order of the skip records is not checked. Two records for one path
    // would become one entry, with the later one kept.
    std::map<std::string, std::pair<int, std::string>> skipsOf(
        const std::shared_ptr<std::vector<std::shared_ptr<WdoErrorPath>>>& list) const {
        std::map<std::string, std::pair<int, std::string>> out;
        for (const auto& e : *list) out[*e->path] = {e->code, *e->message};
        return out;
    }

    Dialect dialect{};
    std::shared_ptr<WdoStore> store;
    std::shared_ptr<WdoMetaOperation> meta;
};

// A file's metadata update, in both dialects: one HEAD and one copy onto itself that carries
// the new meta info, keeps every other user-metadata value and the storage class, and is
// conditional on the ETag the HEAD saw.
TEST_F(WdcMetaUpdateCallsEmulatorTest, FileUpdatesKeepClassAndOtherMetadataAndAreConditional) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        use(d);
        // The two dialects spell the infrequent-access class differently, so the value has to be
        // chosen along with the header prefix.
        const std::string coldClass = d.prefix == std::string("x-kvy-") ? "IA" : "STANDARD_IA";
        put("f", {{header("storage-class"), coldClass},
                  {header("meta-custom"), "keep-me"},
                  {header("meta-hash-crc32ecma"), "12345"}});
        // Read before the mark, so that this HEAD is not among the two requests counted below.
        const auto etag = *head("f")->getEtag();
        const size_t since = mark();
        auto owned = setOwner("f", "alice", "staff");
        ASSERT_TRUE(owned.result) << owned.ctx->getStatus()->toString();
        const auto sent = sentSince(since);
        ASSERT_EQ(sent.size(), 2u) << "a HEAD and the copy";
        EXPECT_EQ(sent[0].method, "HEAD");
        EXPECT_EQ(sent[1].method, "PUT");
        const auto condition = sent[1].header(header("copy-source-if-match"));
        ASSERT_TRUE(condition);
        // The condition has to be sent in quotes whether or not the HEAD response kept them: an
        // ETag read as abc is expected as "abc", and one that already starts with a quote is
        // expected unchanged.
        EXPECT_EQ(*condition, etag.front() == '"' ? etag : "\"" + etag + "\"");
        auto after = stored("f");
        EXPECT_EQ(after[header("storage-class")], coldClass);
        EXPECT_EQ(after[header("meta-custom")], "keep-me");
        EXPECT_EQ(after[header("meta-hash-crc32ecma")], "12345");
        // Asks a newly read map, because operator[] adds a missing name with an empty value. That
        // is harmless here, where an empty value fails the check.
        EXPECT_FALSE(stored("f")[header("meta-wirax")].empty());
        auto info = head("f")->getMetaInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(*info->getOwner(), "alice");
        EXPECT_EQ(*info->getGroup(), "staff");

        // An empty user keeps the owner; the permission call keeps owner and group, also when
        // the status lookup would have been the short one without meta info, in both dialects.
        ASSERT_TRUE(setOwner("f", "", "wheel").result);
        auto perm = setPermission("f", 0640, {{"WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED", "false"}});
        ASSERT_TRUE(perm.result) << perm.ctx->getStatus()->toString();
        info = head("f")->getMetaInfo();
        ASSERT_TRUE(info);
        // "alice" comes from the first call and "wheel" from the second. The check fails if the
        // empty user overwrote the owner, or if the permission call wrote its meta info without
        // first reading what was there.
        EXPECT_EQ(*info->getOwner(), "alice");
        EXPECT_EQ(*info->getGroup(), "wheel");
        ASSERT_TRUE(info->getPermission());
        EXPECT_EQ(info->getPermission()->toShort(), 0640);
        EXPECT_EQ(stored("f")[header("storage-class")], coldClass);

        // setMeta replaces the meta info as a whole; none removes it, the rest stays.
        ASSERT_TRUE(setMeta("f", nullptr).result);
        after = stored("f");
        // count() and not operator[], since the latter would return "" both for a header that is
        // absent and for one stored empty. Only the first means that the meta info was removed.
        EXPECT_EQ(after.count(header("meta-wirax")), 0u);
        EXPECT_EQ(after[header("meta-custom")], "keep-me");
        EXPECT_EQ(after[header("meta-hash-crc32ecma")], "12345");
        EXPECT_EQ(after[header("storage-class")], coldClass);
    }
}

// The ETag condition: a copy whose source changed since its HEAD is refused by the store and
// changes nothing.
TEST_F(WdcMetaUpdateCallsEmulatorTest, ACopyConditionalOnAnOldEtagIsRefused) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        use(d);
        put("g", {{header("meta-custom"), "v1"}});
        WdcCopyObjectInnerCall copy(writer());
        copy.setSrcBucket(callStr("test-bucket"));
        copy.setDstBucket(callStr("test-bucket"));
        copy.setSrcObject(callStr("g"));
        copy.setDstObject(callStr("g"));
        copy.setMetadataDirective(true);
        // The new value differs from the stored v1, so a copy that went through in spite of the
        // condition would show in the last check and not only in the handle's status.
        copy.setUserMeta(header("meta-custom"), callStr("v2"));
        // Nothing rewrites g in this test. A condition that does not match g's ETag is the same to
        // the store as one taken before a change.
        copy.setSourceIfMatch(callStr("0123456789abcdef0123456789abcdef"));
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        copy.execute(ctx);
        EXPECT_FALSE(ctx->isOk());
        EXPECT_EQ(stored("g")[header("meta-custom")], "v1");
    }
}

// Directories get their marker written again; a missing path, a bad mode and a file-less
// root are refused without a write.
TEST_F(WdcMetaUpdateCallsEmulatorTest, DirectoriesAndRefusals) {
    for (const auto& d : kBothDialects) {
        SCOPED_TRACE(d.scheme);
        use(d);
        put("d/");
        // There is no marker for "imp": the directory exists only through the key below it.
        // Setting its permission later has to create "imp/", while "d/" has a marker that is
        // written again.
        put("imp/x");
        ASSERT_TRUE(setOwner("d", "bob", nullptr).result);
        EXPECT_FALSE(stored("d/")[header("meta-wirax")].empty());
        auto info = head("d/")->getMetaInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(*info->getOwner(), "bob");
        // The marker's owner stays through a change of the permission.
        ASSERT_TRUE(setPermission("d", 0711).result);
        info = head("d/")->getMetaInfo();
        // The pointers are asserted before they are followed, because meta info may lack an owner
        // or a permission. After setOwner and setPermission on the same marker both must be there.
        ASSERT_TRUE(info && info->getOwner() && info->getPermission());
        EXPECT_EQ(*info->getOwner(), "bob");
        EXPECT_EQ(info->getPermission()->toShort(), 0711);
        ASSERT_TRUE(setPermission("imp", 0700).result);
        info = head("imp/")->getMetaInfo();
        ASSERT_TRUE(info && info->getPermission());
        EXPECT_EQ(info->getPermission()->toShort(), 0700);

        size_t since = mark();
        auto missing = setOwner("nothing/here", "x", "y");
        EXPECT_FALSE(missing.result);
        EXPECT_EQ(missing.ctx->getStatus()->code, 3001);
        // Only writes are ruled out, since finding out that the path is missing takes lookups. The
        // bad mode below is stricter: it is refused from the argument alone, so nothing may be
        // sent.
        for (const auto& e : sentSince(since)) EXPECT_NE(e.method, "PUT") << e.path;

        since = mark();
        // The file exists, so the refusal can only come from the mode and not from a missing path,
        // which would give 3001.
        auto bad = setPermission("imp/x", -1);
        EXPECT_FALSE(bad.result);
        EXPECT_EQ(bad.ctx->getStatus()->code, 4120);
        EXPECT_TRUE(sentSince(since).empty());
    }
}

// Meta info text that would break a header line travels escaped inside the JSON value.
TEST_F(WdcMetaUpdateCallsEmulatorTest, MetaInfoTextCannotInjectHeaders) {
    use(kKvy);
    put("h");
    // Written raw, the CR and LF would end the meta info header and turn the rest into a header
    // line of its own. The checks below cover both sides: no such header is stored, and the owner
    // reads back with its line break intact.
    auto owned = setOwner("h", "eve\r\nx-kvy-meta-custom: injected", nullptr);
    ASSERT_TRUE(owned.result) << owned.ctx->getStatus()->toString();
    EXPECT_EQ(stored("h").count("x-kvy-meta-custom"), 0u);
    auto info = head("h")->getMetaInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->getOwner(), "eve\r\nx-kvy-meta-custom: injected");
}

// Restore of one file: days and tier reach the store; a refusal by the store is the skip
// record; bad days and tiers are refused before any request.
TEST_F(WdcMetaUpdateCallsEmulatorTest, RestoreOfAFile) {
    use(kKvy);
    // Three different cases: a class that takes a tier, "Archive" without one, and an object of
    // the default class, for which the store refuses a restore.
    seed(R"({"key": "cold/a", "size": 1, "storage_class": "ColdArchive"},
            {"key": "cold/b", "size": 1, "storage_class": "Archive"},
            {"key": "warm", "size": 1})");
    auto done = restore("cold/a", 3, {{"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER", "Bulk"}});
    ASSERT_TRUE(done.ctx->isOk()) << done.ctx->getStatus()->toString();
    ASSERT_TRUE(done.result);
    EXPECT_EQ(keysOf(done.result->restoreResultList), std::vector<std::string>{"cold/a"});
    EXPECT_TRUE(done.result->skipResultList->empty());
    EXPECT_FALSE(done.result->handledByService);
    auto doc = state();
    EXPECT_EQ(doc["reads"]["restores"]["test-bucket/cold/a"]["days"].GetInt(), 3);
    EXPECT_STREQ(doc["reads"]["restores"]["test-bucket/cold/a"]["tier"].GetString(), "Bulk");

    auto plain = restore("cold/b", 1);
    ASSERT_TRUE(plain.ctx->isOk());
    // With no tier option the store's record must hold a null tier, not a default filled in on the
    // way.
    EXPECT_TRUE(state()["reads"]["restores"]["test-bucket/cold/b"]["tier"].IsNull());

    auto refused = restore("warm", 1);
    EXPECT_FALSE(refused.ctx->isOk());
    ASSERT_TRUE(refused.result);
    EXPECT_TRUE(refused.result->restoreResultList->empty());
    auto skips = skipsOf(refused.result->skipResultList);
    // The refusal is reported twice and both must agree: on the handle, and in the skip record of
    // the one key.
    ASSERT_EQ(skips.count("warm"), 1u);
    EXPECT_EQ(skips["warm"].first, refused.ctx->getStatus()->code);

    struct Bad {
        int32_t days;
        const char* tier;
    };
    // Days must be positive; 1 is accepted above. The last tier holds markup that would close its
    // element and open another Days if it were put into a request body unchanged, and it is
    // refused just like the unknown name "Fast".
    for (const auto& bad : {Bad{0, ""}, Bad{-5, ""}, Bad{1, "Fast"}, Bad{1, "Bulk</Tier><Days>9"}}) {
        SCOPED_TRACE(std::to_string(bad.days) + " " + bad.tier);
        const size_t since = mark();
        auto r = restore("cold/a", bad.days, {{"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER", bad.tier}});
        EXPECT_EQ(r.ctx->getStatus()->code, 4120);
        EXPECT_FALSE(r.result);
        EXPECT_TRUE(sentSince(since).empty());
    }
    // The arguments are good here, so the path is looked up and the answer is 3001 instead of
    // 4120. No object was reached, so there is no result to hold a skip record.
    auto gone = restore("nothing", 1);
    EXPECT_EQ(gone.ctx->getStatus()->code, 3001);
    EXPECT_FALSE(gone.result);
}

// Restore of a directory: every class and restore state, markers passed over, pages of 100
// keys, the colder classes with the tier and "Archive" without.
TEST_F(WdcMetaUpdateCallsEmulatorTest, RestoreOfADirectory) {
    use(kKvy);
    // Each key covers one rule. The two empty slash keys are markers and appear in neither list,
    // but "dir/slash/" has three bytes and is restored as an object. The class "archive" shows
    // that the name is matched with its case, and "other" lies outside the prefix.
    std::string objects = R"({"key": "dir/", "size": 0}, {"key": "dir/sub/", "size": 0},
        {"key": "dir/std", "size": 1}, {"key": "dir/ia", "size": 1, "storage_class": "IA"},
        {"key": "dir/lower", "size": 1, "storage_class": "archive"},
        {"key": "dir/busy", "size": 1, "storage_class": "Archive", "restore": "ongoing"},
        {"key": "dir/done", "size": 1, "storage_class": "Archive", "restore": "restored"},
        {"key": "dir/sub/deep", "size": 1, "storage_class": "DeepColdArchive"},
        {"key": "dir/slash/", "size": 3, "storage_class": "Archive"},
        {"key": "other", "size": 1, "storage_class": "Archive"})";
    // Listed in key order, as the result must be: "dir/slash/" sorts before "dir/sub/deep", and
    // both before the "dir/z" keys, whose three padded digits make text order equal number order.
    std::vector<std::string> expected = {"dir/slash/", "dir/sub/deep"};
    for (int i = 0; i < 230; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "dir/z%03d", i);
        objects += std::string(R"(, {"key": ")") + key + R"(", "size": 1, "storage_class": "Archive"})";
        expected.push_back(key);
    }
    seed(objects);
    const size_t since = mark();
    auto done = restore("dir", 2, {{"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER", "Expedited"}});
    // Five objects are skipped below and the handle is still fine: a skip decided by the class or
    // restore state is not a failure of a directory restore. A refusal by the store is one.
    ASSERT_TRUE(done.ctx->isOk()) << done.ctx->getStatus()->toString();
    ASSERT_TRUE(done.result);
    EXPECT_EQ(keysOf(done.result->restoreResultList), expected);
    const std::map<std::string, std::pair<int, std::string>> skips = {
        {"dir/std", {4001, "not support with storageClass Standard"}},
        {"dir/ia", {4001, "not support with storageClass IA"}},
        {"dir/lower", {4001, "not support with storageClass archive"}},
        {"dir/busy", {4000, "not support with restoreStatus WDO_RESTORE_STATUS_RESTORING"}},
        {"dir/done", {4000, "not support with restoreStatus WDO_RESTORE_STATUS_COMPLETED"}},
    };
    EXPECT_EQ(skipsOf(done.result->skipResultList), skips);
    size_t lists = 0;
    // Counts only listings with a page size of 100, so a listing of another size sent to look up
    // the path does not disturb the number. Nine keys and 230 more make 239, read as 100, 100 and
    // 39.
    for (const auto& e : sentSince(since)) lists += e.method == "GET" && e.queryValue("max-keys") == "100";
    EXPECT_EQ(lists, 3u) << "239 entries below the prefix in pages of 100";
    auto doc = state();
    const auto& restores = doc["reads"]["restores"];
    EXPECT_TRUE(restores["test-bucket/dir/z000"]["tier"].IsNull()) << "Archive takes no tier";
    EXPECT_STREQ(restores["test-bucket/dir/sub/deep"]["tier"].GetString(), "Expedited");
    EXPECT_EQ(restores["test-bucket/dir/sub/deep"]["days"].GetInt(), 2);
    EXPECT_FALSE(restores.HasMember("test-bucket/other"));
}

// A directory restore or unarchive where the store refuses some objects: the others are
// still done; each refused one is not among those done but skipped with the store's code
// and message, and the handle carries the failure.
TEST_F(WdcMetaUpdateCallsEmulatorTest, FailedObjectsOfADirectoryAreSkippedWithTheirCode) {
    struct Case {
        const char* what;
        const char* method;  // of the request per object
    };
    // The method picks out the request made for each object, a POST for restore and the copy's PUT
    // for unarchive. The injected error therefore leaves the listing, a GET, alone.
    for (const auto& c : {Case{"restore", "POST"}, Case{"unarchive", "PUT"}}) {
        SCOPED_TRACE(c.what);
        use(kKvy);
        const bool restoring = std::string(c.what) == "restore";
        // Unarchive accepts an "Archive" object only once it has been restored. Without this state
        // the objects would be skipped by that rule before the store could refuse them.
        const char* restored = restoring ? "" : R"(, "restore": "restored")";
        std::string objects;
        for (const char* key : {"r/a", "r/b", "r/c", "r/d"}) {
            objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + key +
                       R"(", "size": 1, "storage_class": "Archive")" + restored + "}";
        }
        seed(objects);
        ASSERT_EQ(emulator()
                      .request("POST", "/__control/error",
                               std::string(R"({"code": "AccessDenied", "count": 5, "method": ")") + c.method +
                                   R"(", "path_regex": "r(/|%2F)[bd]"})")
                      .status,
                  200);
        std::shared_ptr<WdoStoreHandleCtx> ctx;
        std::shared_ptr<std::vector<std::shared_ptr<std::string>>> done;
        std::shared_ptr<std::vector<std::shared_ptr<WdoErrorPath>>> skipped;
        if (restoring) {
            auto r = restore("r", 1);
            ASSERT_TRUE(r.result);
            // Brings the two result types down to the same three variables, so the checks below
            // are written once for both operations.
            std::tie(ctx, done, skipped) = std::tuple(r.ctx, r.result->restoreResultList, r.result->skipResultList);
        } else {
            auto u = unarchive("r", 1);
            ASSERT_TRUE(u.result);
            std::tie(ctx, done, skipped) = std::tuple(u.ctx, u.result->unarchiveResultList, u.result->skipResultList);
        }
        EXPECT_FALSE(ctx->isOk());
        // r/c comes after the refused r/b, so its presence shows that the walk goes on past a
        // failure.
        EXPECT_EQ(keysOf(done), (std::vector<std::string>{"r/a", "r/c"}));
        auto skips = skipsOf(skipped);
        ASSERT_EQ(skips.size(), 2u);
        for (const char* key : {"r/b", "r/d"}) {
            ASSERT_EQ(skips.count(key), 1u) << key;
            EXPECT_EQ(skips[key].first, ctx->getStatus()->code) << key;
            EXPECT_FALSE(skips[key].second.empty()) << key;
        }
        // The handle takes the message of the first refused key and adds the number of the others:
        // two failures, r/b and r/d, give r/b's text and "1 more".
        EXPECT_EQ(*ctx->getStatus()->message, skips["r/b"].second + " (and 1 more failures)");
    }
}

// A directory restore where some restores fail: the others are still sent and the handle
// carries one of the failures; a failed page sends no restore at all; S3 is refused.
TEST_F(WdcMetaUpdateCallsEmulatorTest, DirectoryRestoreFailures) {
    use(kKvy);
    seed(R"({"key": "r/a", "size": 1, "storage_class": "Archive"},
            {"key": "r/b", "size": 1, "storage_class": "Archive"},
            {"key": "r/c", "size": 1, "storage_class": "Archive"})");
    ASSERT_EQ(emulator()
                  .request("POST", "/__control/error",
                           R"({"code": "AccessDenied", "count": 5, "method": "POST", "path_regex": "r(/|%2F)b"})")
                  .status,
              200);
    auto done = restore("r", 1);
    EXPECT_FALSE(done.ctx->isOk());
    ASSERT_TRUE(done.result);
    EXPECT_EQ(keysOf(done.result->restoreResultList), (std::vector<std::string>{"r/a", "r/c"}));
    auto doc = state();
    // Checks the store's own record as well, because the result list alone shows only what the
    // call claims to have done.
    EXPECT_TRUE(doc["reads"]["restores"].HasMember("test-bucket/r/a"));
    EXPECT_TRUE(doc["reads"]["restores"].HasMember("test-bucket/r/c"));
    EXPECT_FALSE(doc["reads"]["restores"].HasMember("test-bucket/r/b"));

    // The walker itself: a call object runs once; S3 is refused before the listing.
    seed(R"({"key": "q/a", "size": 1, "storage_class": "DeepColdArchive"})");
    WdcRestoreDirInnerCall walker(writer());
    walker.setBucket(callStr("test-bucket"));
    // Given without a slash. The walker adds it, as checked below, so that the prefix "q/" cannot
    // match a sibling key such as "qx".
    walker.setPath(callStr("q"));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    walker.execute(ctx);
    ASSERT_TRUE(ctx->isOk()) << ctx->getStatus()->toString();
    EXPECT_EQ(*walker.getPath(), "q/");
    EXPECT_EQ(keysOf(walker.getResponse()->getRestoreResultList()), std::vector<std::string>{"q/a"});
    const size_t again = mark();
    // The handle was fine after the first run, so the 1002 comes from using the walker a second
    // time. A new walker is needed for each restore, and the check comes before any request.
    walker.execute(ctx);
    EXPECT_EQ(ctx->getStatus()->code, 1002);
    EXPECT_EQ(*ctx->getStatus()->message, "restore request size mismatch");
    EXPECT_TRUE(sentSince(again).empty());

    use(kS3);
    // An object is there to be restored, so the refusal comes from the dialect and not from an
    // empty directory.
    seed(R"({"key": "s/a", "size": 1, "storage_class": "GLACIER"})");
    WdcRestoreDirInnerCall s3walker(writer());
    s3walker.setBucket(callStr("test-bucket"));
    s3walker.setPath(callStr("s"));
    auto s3ctx = std::make_shared<WdcStoreHandleCtx>();
    const size_t since = mark();
    s3walker.execute(s3ctx);
    EXPECT_EQ(s3ctx->getStatus()->code, 4001);
    EXPECT_TRUE(sentSince(since).empty());
}

// The class rule of unarchive, for one object and for a directory, in the Kvy dialect.
TEST_F(WdcMetaUpdateCallsEmulatorTest, UnarchiveFollowsTheClassRule) {
    use(kKvy);
    struct Case {
        const char* key;
        const char* storageClass;  // null: the default class
        const char* restore;       // null, "ongoing" or "restored"
        int8_t target;             // Kvy code
        int code;
        const char* message;  // of a refusal
    };
    // A higher code means a colder class, and the target must be warmer than the present class:
    // Archive (3) to 3 or 4 gives 4001, ColdArchive (4) to 3 is done. The archive classes must
    // also have been restored, so "ar-never" may go from 3 to 2 by class but gets 4000. IA (2) to
    // 1 needs no restore.
    const std::vector<Case> cases = {
        {"ia", "IA", nullptr, 1, 0, ""},
        {"ar-done", "Archive", "restored", 1, 0, ""},
        {"ar-busy", "Archive", "ongoing", 1, 4000,
         "not support storage class Archive with restore status WDO_RESTORE_STATUS_RESTORING"},
        {"ar-never", "Archive", nullptr, 2, 4000,
         "not support storage class Archive with restore status WDO_RESTORE_STATUS_UNKNOWN"},
        {"cold-done", "ColdArchive", "restored", 3, 0, ""},
        {"ar-same", "Archive", "restored", 3, 4001, "not support storage class from Archive to Archive"},
        {"ar-colder", "Archive", "restored", 4, 4001, "not support storage class from Archive to ColdArchive"},
        {"std", nullptr, nullptr, 1, 4001, "not support storage class from Standard to Standard"},
    };
    std::string objects;
    // Indexed by the Kvy class code; entry 0 is empty because no class has that code.
    const char* names[] = {"", "Standard", "IA", "Archive", "ColdArchive", "DeepColdArchive"};
    for (const auto& c : cases) {
        // Each case is seeded twice. The single calls rewrite what is under "one/", so the
        // directory call needs its own objects under "all/" that are still in their first state.
        for (const std::string dir : {"one/", "all/"}) {
            objects += std::string(objects.empty() ? "" : ",") + R"({"key": ")" + dir + c.key + R"(", "size": 1)";
            if (c.storageClass) objects += std::string(R"(, "storage_class": ")") + c.storageClass + "\"";
            if (c.restore) objects += std::string(R"(, "restore": ")") + c.restore + "\"";
            objects += "}";
        }
    }
    seed(objects);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto r = unarchive(std::string("one/") + c.key, c.target);
        EXPECT_EQ(r.ctx->getStatus()->code, c.code) << r.ctx->getStatus()->toString();
        ASSERT_TRUE(r.result);
        const std::string key = std::string("one/") + c.key;
        if (c.code == 0) {
            EXPECT_EQ(keysOf(r.result->unarchiveResultList), std::vector<std::string>{key});
            EXPECT_TRUE(r.result->skipResultList->empty());
            const auto after = stored(key);
            // A Standard object may be stored without a class header, so a missing header is read
            // as "Standard". An object moved to Archive must have the header.
            EXPECT_EQ(after.count("x-kvy-storage-class") ? after.at("x-kvy-storage-class") : "Standard",
                      names[c.target]);
        } else {
            EXPECT_TRUE(r.result->unarchiveResultList->empty());
            auto skips = skipsOf(r.result->skipResultList);
            EXPECT_EQ(skips[key], (std::pair<int, std::string>{c.code, c.message}));
            // For a single object the rule's refusal fails the handle, with the same message as in
            // the skip record.
            EXPECT_EQ(*r.ctx->getStatus()->message, c.message);
        }
    }
    // The directory, one target for all: Standard.
    auto all = unarchive("all", 1);
    // Three objects are skipped below, yet the handle is fine. The same refusals failed the handle
    // when each object was asked for alone.
    ASSERT_TRUE(all.ctx->isOk()) << all.ctx->getStatus()->toString();
    ASSERT_TRUE(all.result);
    // "ar-same" and "ar-colder" were refused above only because of their own targets, 3 and 4.
    // With target 1 they are restored Archive objects going to a warmer class, so they are done.
    EXPECT_EQ(keysOf(all.result->unarchiveResultList),
              (std::vector<std::string>{"all/ar-colder", "all/ar-done", "all/ar-same", "all/cold-done", "all/ia"}));
    const std::map<std::string, std::pair<int, std::string>> dirSkips = {
        {"all/ar-busy", {4000, "not support storage class Archive with restore status WDO_RESTORE_STATUS_RESTORING"}},
        {"all/ar-never", {4000, "not support storage class Archive with restore status WDO_RESTORE_STATUS_UNKNOWN"}},
        {"all/std", {4001, "not support storage class from Standard to Standard"}},
    };
    EXPECT_EQ(skipsOf(all.result->skipResultList), dirSkips);
    for (const char* key : {"all/ar-colder", "all/cold-done", "all/ia"}) {
        const auto after = stored(key);
        EXPECT_EQ(after.count("x-kvy-storage-class") ? after.at("x-kvy-storage-class") : "Standard", "Standard") << key;
    }
    EXPECT_EQ(stored("all/ar-busy").at("x-kvy-storage-class"), "Archive");

    auto missing = unarchive("nothing", 1);
    EXPECT_EQ(missing.ctx->getStatus()->code, 3001);
    EXPECT_FALSE(missing.result);
}

// What the dialect or the record cannot ask for is refused before any request.
TEST_F(WdcMetaUpdateCallsEmulatorTest, UnsupportedStorageClassAndTaggingAreRefusedUpFront) {
    // The calls are held as functions because they must not run until the loop has called use().
    // They reach store and meta through this, so they see the ones built for their own dialect.
    struct Case {
        const Dialect* dialect;
        const char* what;
        std::function<std::shared_ptr<WdoStoreHandleCtx>()> run;
    };
    const std::vector<Case> cases = {
        {&kS3, "unarchive in S3", [this] { return unarchive("f", 1).ctx; }},
        {&kKvy, "unknown class code", [this] { return unarchive("f", 7).ctx; }},
        {&kKvy, "class code 0", [this] { return unarchive("f", 0).ctx; }},
        {&kS3, "tagging in S3",
         [this] {
             return putTagging("f", {{"a", "b"}}).ctx;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use(*c.dialect);
        // The file exists, so the 4001 cannot hide a missing path. It is written before the mark
        // to keep its PUT out of the count.
        put("f");
        const size_t since = mark();
        auto ctx = c.run();
        EXPECT_EQ(ctx->getStatus()->code, 4001);
        EXPECT_TRUE(sentSince(since).empty());
    }
}

// Tagging: one object, or every object below a directory with exactly the same encoded
// pairs; markers are not tagged; empty keys or values are dropped.
TEST_F(WdcMetaUpdateCallsEmulatorTest, TaggingOfFilesAndDirectories) {
    use(kKvy);
    put("single");
    put("t/");
    put("t/sub/");
    put("t/a");
    put("t/sub/b");
    // Two of the four pairs remain: the one with an empty key and the one with an empty value are
    // dropped. The odd pair has markup characters, a space, a slash and a line break, so it
    // depends on being encoded.
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"plain", "v"}, {"odd <&>\"", "x y/z\r\n"}, {"", "dropped"}, {"empty", ""}};
    auto one = putTagging("single", tags);
    ASSERT_TRUE(one.result) << one.ctx->getStatus()->toString();
    // The expected pairs are read back from the single object and not spelled out. The directory
    // check thus asks for the same encoding as for one file, whatever that encoding is.
    const auto expected = tagsOf("single");
    EXPECT_EQ(expected.size(), 2u);
    auto dir = putTagging("t", tags);
    ASSERT_TRUE(dir.result) << dir.ctx->getStatus()->toString();
    EXPECT_EQ(tagsOf("t/a"), expected);
    EXPECT_EQ(tagsOf("t/sub/b"), expected);
    EXPECT_TRUE(tagsOf("t/").empty());
    EXPECT_TRUE(tagsOf("t/sub/").empty());

    auto missing = putTagging("nothing", tags);
    EXPECT_FALSE(missing.result);
    EXPECT_EQ(missing.ctx->getStatus()->code, 3001);
}

}  // namespace wdc_meta_update_test
