/*
 * Checks the operation tables of the store: for every IO, meta and object operation, the record
 * its factory makes, the option keys the record understands and the answer of its call slot. The
 * table macros are expanded into a list of TablesOperation entries, and most tests walk that list
 * and compare it with tables written out by hand here. Fields are turned into text, so records of
 * different types can be compared in one loop. A new operation or key therefore needs a matching
 * entry in the hand-written tables, or these tests fail.
 */
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/tests/LogCapture.h"
#include "wirax-store/core/WdoIOOperation.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoObjectOperation.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

// Tables that make no calls of their own, so that the base tables' slots can be walked.
#define WDO_TEST_NULL_CALL(op, Op)                                                                                 \
    std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx>, std::shared_ptr<Wdo##Op##Options>) \
        override {                                                                                                 \
        return nullptr;                                                                                            \
    }
// Expands to nothing, so the base table's own refusing slot stays in place for these operations.
#define WDO_TEST_KEEP_BASE(op, Op, words)

// An overridden slot returns null without touching the context, while a kept base slot returns
// null and sets an error. That difference is what the refusal test looks at.
class TablesTestIO : public WdoIOOperation {
public:
    WDO_IO_OPERATIONS(WDO_TEST_NULL_CALL, WDO_TEST_KEEP_BASE)
};
class TablesTestMeta : public WdoMetaOperation {
public:
    WDO_META_OPERATIONS(WDO_TEST_NULL_CALL, WDO_TEST_KEEP_BASE)
};
class TablesTestObject : public WdoObjectOperation {
public:
    WDO_OBJECT_OPERATIONS(WDO_TEST_NULL_CALL, WDO_TEST_KEEP_BASE)
};

using CtxPtr = std::shared_ptr<WdoStoreHandleCtx>;

// The text of a field as the defaults table below spells it.
std::string tablesText(bool v) { return v ? "true" : "false"; }
// std::to_string promotes the value to int, so it appears as a number and not as a character.
std::string tablesText(int8_t v) { return std::to_string(v); }
// bool is integral too, but the plain overload above is preferred for it, so flags read true or
// false instead of 1 or 0.
template <std::integral T>
std::string tablesText(T v) {
    return std::to_string(v);
}
// The quotes keep an empty string, written '', apart from an absent one, written null.
std::string tablesText(const WdoStringPtr& v) { return v ? "'" + *v + "'" : "null"; }
// Shows only the number of entries: {0} is a map that exists and is empty, null is no map at all.
std::string tablesText(const std::shared_ptr<WdoStringPairMap>& v) {
    return v ? "{" + std::to_string(v->size()) + "}" : "null";
}
// Spells out the values in the order offset, length, pid, owner, type, so a fresh lock reads
// lock(0,0,0,0,0). Being no template, this overload is chosen over the general one for shared
// pointers.
std::string tablesText(const std::shared_ptr<WdoLockInfo>& v) {
    return v ? "lock(" + std::to_string(v->offset) + "," + std::to_string(v->length) + "," + std::to_string(v->pid) +
                   "," + std::to_string(v->owner) + "," + std::to_string(v->type) + ")"
             : "null";
}
// For other shared pointers only presence is shown. Strings, string maps and locks have plain
// overloads, which are preferred over this template.
template <class T>
std::string tablesText(const std::shared_ptr<T>& v) {
    return v ? "set" : "null";
}
// Without this overload a raw pointer would convert to bool and read as true or false.
template <class T>
std::string tablesText(const T* v) {
    return v ? "set" : "null";
}
// Gives the element count, so an empty vector reads [0].
template <class T>
std::string tablesText(const std::vector<T>& v) {
    return "[" + std::to_string(v.size()) + "]";
}
// Joins the texts in argument order. An overload for a further type belongs above this template,
// because ordinary lookup here sees only what is declared before it.
template <class... F>
std::string tablesFields(const F&... fields) {
    // A blank is added only when out already holds text, so false, 493 and a null pointer give
    // "false 493 null" with no blank at either end.
    std::string out;
    ((out += (out.empty() ? "" : " ") + tablesText(fields)), ...);
    return out;
}

// One row of a record's key table, the field it overrides read as text.
struct TablesKeyRow {
    std::string name;
    WdoOptionType type;
    // The key table's text for the value used when the key is not set; it may be empty.
    std::string absent;
    std::function<std::string(WdoOperationOptions&)> field;  // empty for keys without a field
};

// Copies the key table of record type R into rows that no longer depend on R, so that keys of all
// operations can be walked by the same code.
template <class R>
std::vector<TablesKeyRow> tablesKeyRows() {
    std::vector<TablesKeyRow> rows;
    for (const auto& key : R::kKeys) {
        TablesKeyRow row{std::string(key.name), key.type, std::string(key.absent), {}};
        std::visit(
            [&](auto field) {
                // A key without a field holds std::monostate in its variant. Its row keeps an
                // empty function, which the tests check as a bool.
                if constexpr (!std::is_same_v<decltype(field), std::monostate>) {
                    // The member pointer is captured by value. The cast is unchecked, so a row may
                    // only be used with a record made by the factory of the same operation.
                    row.field = [field](WdoOperationOptions& o) { return tablesText(static_cast<R&>(o).*field); };
                }
            },
            key.field);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One operation of one table, walked through the table's own slots.
struct TablesOperation {
    std::string table;
    std::string name;
    // Tells whether the operation keeps the base table's slot, and so whether a call has to end in
    // an error.
    bool refusedByBase;
    // Returns the record through its base type. The call, applyKeys and key functions of this
    // entry cast it back without a check, so records must not be passed between entries of
    // different operations.
    std::function<std::shared_ptr<WdoOperationOptions>(CtxPtr)> options;
    std::function<bool(CtxPtr, std::shared_ptr<WdoOperationOptions>)> call;  // whether a call came back
    std::function<void(CtxPtr, WdoOperationOptions&)> applyKeys;
    std::vector<TablesKeyRow> keys;
};

std::vector<TablesOperation> tablesOperations() {
    // Static, because the lambdas below name these tables without capturing them and are still
    // called after this function has returned.
    static auto io = std::make_shared<TablesTestIO>();
    static auto meta = std::make_shared<TablesTestMeta>();
    static auto object = std::make_shared<TablesTestObject>();
    std::vector<TablesOperation> out;
// Builds one entry from the operation's two spellings: op names the slots and gives the text name,
// Op names the record type. The record comes back from the test as the base type, so call and
// applyKeys cast it down first.
#define WDO_TEST_ENTRY(table, ptr, op, Op, refused)                                                                    \
    out.push_back({table, #op, refused, [](CtxPtr c) { return ptr->op##Options(c); },                                  \
                   [](CtxPtr c, std::shared_ptr<WdoOperationOptions> o) {                                              \
                       return ptr->op##Call(c, std::static_pointer_cast<Wdo##Op##Options>(o)) != nullptr;              \
                   },                                                                                                  \
                   [](CtxPtr c, WdoOperationOptions& o) { wdoApplyOptionKeys(c, static_cast<Wdo##Op##Options&>(o)); }, \
                   tablesKeyRows<Wdo##Op##Options>()});
#define WDO_TEST_IO_PURE(op, Op) WDO_TEST_ENTRY("io", io, op, Op, false)
// Takes a third argument because refused operations are listed with the words of their message;
// the words are not needed here.
#define WDO_TEST_IO_REFUSED(op, Op, words) WDO_TEST_ENTRY("io", io, op, Op, true)
#define WDO_TEST_META_PURE(op, Op) WDO_TEST_ENTRY("meta", meta, op, Op, false)
#define WDO_TEST_META_REFUSED(op, Op, words) WDO_TEST_ENTRY("meta", meta, op, Op, true)
// Serves as both macros for the object table below. It takes two arguments, so an object operation
// listed with refusal words would not compile here until a refused variant is added.
#define WDO_TEST_OBJECT_PURE(op, Op) WDO_TEST_ENTRY("object", object, op, Op, false)
    // Each list applies its first macro to operations the store must supply and its second to
    // those the base refuses. The entries thus follow the order io, meta, object.
    WDO_IO_OPERATIONS(WDO_TEST_IO_PURE, WDO_TEST_IO_REFUSED)
    WDO_META_OPERATIONS(WDO_TEST_META_PURE, WDO_TEST_META_REFUSED)
    WDO_OBJECT_OPERATIONS(WDO_TEST_OBJECT_PURE, WDO_TEST_OBJECT_PURE)
    return out;
}

// Every record's own fields at the defaults its factory sets ('' an empty string, null an
// absent one, {n} a map of n entries). The base fields are checked for every record.
template <class R>
std::function<std::string(WdoOperationOptions&)> tablesDefaults(std::function<std::string(R&)> f) {
    // Adapts a reader of one record type to the base type. The cast is unchecked, so the reader
    // must be given a record of type R.
    return [f](WdoOperationOptions& o) { return f(static_cast<R&>(o)); };
}
// The field list is pasted into the lambda, so the arguments have to refer to the record by the
// name o.
#define WDO_TEST_FIELDS(Op, ...) \
    tablesDefaults<Wdo##Op##Options>([](Wdo##Op##Options& o) { return tablesFields(__VA_ARGS__); })

// Maps an operation to a reader of its fields and the text expected from it. The text follows the
// order of the fields in the same row, so adding or moving a field means changing both. The key is
// the operation name without its table, so an operation of the same name in two tables would be
// read with one record type.
const std::map<std::string, std::pair<std::function<std::string(WdoOperationOptions&)>, std::string>>&
tablesExpectedDefaults() {
    // Built once, on first use. Numbers are decimal: the permission 493 in the open row is octal
    // 755, and its block size 134217728 is 128 * 1024 * 1024. A present but empty string, as in
    // the listDir markers, differs from the null marker of listObjects, and a changed default has
    // to keep that distinction.
    static const std::map<std::string, std::pair<std::function<std::string(WdoOperationOptions&)>, std::string>> table =
        {
            // IO
            {"open",
             {WDO_TEST_FIELDS(Open, o.flags, o.permission, o.createParent, o.blockSize, o.replication,
                              o.verifyChecksum),
              "1 493 false 134217728 1 false"}},
            {"close", {WDO_TEST_FIELDS(Close, o.completeFile), "true"}},
            {"read", {WDO_TEST_FIELDS(Read, o.buffer, o.readFully, o.length), "null false 0"}},
            {"pread", {WDO_TEST_FIELDS(Pread, o.buffer, o.offset, o.length), "null 0 0"}},
            {"preadv", {WDO_TEST_FIELDS(Preadv, o.ranges), "[0]"}},
            {"write", {WDO_TEST_FIELDS(Write, o.buffer, o.length), "null 0"}},
            {"seek", {WDO_TEST_FIELDS(Seek, o.offset), "0"}},
            {"copy", {WDO_TEST_FIELDS(Copy, o.srcPath, o.dstPath, o.batchSize), "null null 0"}},
            // meta
            {"mkdir", {WDO_TEST_FIELDS(Mkdir, o.createParent, o.permission, o.metaInfo), "false 493 null"}},
            {"remove",
             {WDO_TEST_FIELDS(Remove, o.recursive, o.ignoreHidden, o.withVersions, o.quiet), "false false false true"}},
            {"getFileStatus",
             {WDO_TEST_FIELDS(GetFileStatus, o.versions, o.extended, o.skipListCheck), "false false false"}},
            {"listDir",
             {WDO_TEST_FIELDS(ListDir, o.recursive, o.versions, o.detail, o.iterative, o.needLocation, o.maxKeys,
                              o.marker, o.continuationToken, o.versionIdMarker),
              "false false false false false 100 '' '' ''"}},
            {"rename",
             {WDO_TEST_FIELDS(Rename, o.srcPath, o.dstPath, o.batchSize, o.ignoreHidden, o.appendName, o.prefixMove,
                              o.quiet, o.atomic, o.atomicRenameInfo),
              "null null 0 false false false false false null"}},
            {"getContentSummary",
             {WDO_TEST_FIELDS(GetContentSummary, o.versions, o.parallel, o.recursive, o.maxKeys),
              "false false true 1000"}},
            {"setOwner", {WDO_TEST_FIELDS(SetOwner, o.user, o.group, o.metaInfo), "null null null"}},
            {"setPermission", {WDO_TEST_FIELDS(SetPermission, o.permission, o.metaInfo), "493 null"}},
            {"setTimes", {WDO_TEST_FIELDS(SetTimes, o.atime, o.mtime), "0 0"}},
            {"truncate", {WDO_TEST_FIELDS(Truncate, o.size), "0"}},
            {"concat", {WDO_TEST_FIELDS(Concat, o.sources), "null"}},
            {"getFileChecksum", {WDO_TEST_FIELDS(GetFileChecksum, o.checksumType), "0"}},
            {"getListingCorruptFileBlocks",
             {WDO_TEST_FIELDS(GetListingCorruptFileBlocks, o.maxKeys, o.marker), "100 null"}},
            {"createSnapshot", {WDO_TEST_FIELDS(CreateSnapshot, o.snapshotName), "null"}},
            {"deleteSnapshot", {WDO_TEST_FIELDS(DeleteSnapshot, o.snapshotName), "null"}},
            {"renameSnapshot", {WDO_TEST_FIELDS(RenameSnapshot, o.srcSnapshotName, o.dstSnapshotName), "null null"}},
            {"snapshotDiff", {WDO_TEST_FIELDS(SnapshotDiff, o.fromSnapshot, o.toSnapshot), "null null"}},
            {"setMeta", {WDO_TEST_FIELDS(SetMeta, o.metaInfo), "null"}},
            {"setAcl", {WDO_TEST_FIELDS(SetAcl, o.aclEntries), "null"}},
            {"removeAcl", {WDO_TEST_FIELDS(RemoveAcl, o.removeDefault), "false"}},
            {"removeAclEntries", {WDO_TEST_FIELDS(RemoveAclEntries, o.aclEntries), "null"}},
            {"modifyAclEntries", {WDO_TEST_FIELDS(ModifyAclEntries, o.aclEntries), "null"}},
            {"setXAttr", {WDO_TEST_FIELDS(SetXAttr, o.xattr, o.flag), "null 0"}},
            {"removeXAttr", {WDO_TEST_FIELDS(RemoveXAttr, o.xattr), "null"}},
            {"getXAttrs", {WDO_TEST_FIELDS(GetXAttrs, o.xattrs), "null"}},
            {"createSymlink",
             {WDO_TEST_FIELDS(CreateSymlink, o.createParent, o.linkPath, o.targetPath), "false null null"}},
            {"getFileLinkStatus",
             {WDO_TEST_FIELDS(GetFileLinkStatus, o.versions, o.extended, o.skipListCheck), "false false false"}},
            {"mknod", {WDO_TEST_FIELDS(Mknod, o.createParent, o.permission), "false 493"}},
            {"fallocate", {WDO_TEST_FIELDS(Fallocate, o.offset, o.length, o.flag), "0 0 0"}},
            {"setLock", {WDO_TEST_FIELDS(SetLock, o.lockInfo), "lock(0,0,0,0,0)"}},
            {"getLock", {WDO_TEST_FIELDS(GetLock, o.lockInfo), "lock(0,0,0,0,0)"}},
            {"archive", {WDO_TEST_FIELDS(Archive, o.storageClass), "0"}},
            {"unarchive", {WDO_TEST_FIELDS(Unarchive, o.storageClass), "0"}},
            {"restore", {WDO_TEST_FIELDS(Restore, o.days), "1"}},
            {"putTagging", {WDO_TEST_FIELDS(PutTagging, o.tags, o.bucket, o.key), "{0} null null"}},
            {"setStoragePolicy", {WDO_TEST_FIELDS(SetStoragePolicy, o.storagePolicyId), "0"}},
            {"renameBatch", {WDO_TEST_FIELDS(RenameBatch, o.tasks), "null"}},
            {"removeBatch", {WDO_TEST_FIELDS(RemoveBatch, o.tasks), "null"}},
            {"getContentSummaryBatch", {WDO_TEST_FIELDS(GetContentSummaryBatch, o.tasks), "null"}},
            {"getFileStatusBatch", {WDO_TEST_FIELDS(GetFileStatusBatch, o.tasks), "null"}},
            {"listDirBatch", {WDO_TEST_FIELDS(ListDirBatch, o.tasks), "null"}},
            {"getBatchJobResult",
             {WDO_TEST_FIELDS(GetBatchJobResult, o.jobType, o.jobId, o.continuationToken), "null null null"}},
            // object (bucket and key of every object record are checked with the base fields)
            {"putArchiveDirectRead", {WDO_TEST_FIELDS(PutArchiveDirectRead, o.archiveDirectRead), "false"}},
            {"putObject",
             {WDO_TEST_FIELDS(PutObject, o.buffer, o.length, o.localFilePath, o.localFileOffset, o.localFileLength,
                              o.checksum, o.storageClass, o.metaInfo, o.forbidOverwrite),
              "null 0 null -1 0 null null null false"}},
            {"appendObject",
             {WDO_TEST_FIELDS(AppendObject, o.body, o.length, o.buffer, o.position, o.checksum, o.storageClass),
              "null 0 null null null null"}},
            {"initiateMultipartUpload",
             {WDO_TEST_FIELDS(InitiateMultipartUpload, o.checksum, o.storageClass, o.metaInfo, o.encodingType,
                              o.forbidOverwrite),
              "null null null null false"}},
            {"uploadPart",
             {WDO_TEST_FIELDS(UploadPart, o.buffer, o.length, o.localFilePath, o.localFileOffset, o.localFileLength,
                              o.partNumber, o.uploadId, o.encodingType),
              "null 0 null -1 0 0 null null"}},
            {"completeMultipartUpload",
             {WDO_TEST_FIELDS(CompleteMultipartUpload, o.uploadId, o.parts, o.encodingType, o.forbidOverwrite),
              "null null null false"}},
            {"abortMultipartUpload", {WDO_TEST_FIELDS(AbortMultipartUpload, o.uploadId), "null"}},
            {"listMultipartUploads",
             {WDO_TEST_FIELDS(ListMultipartUploads, o.maxUploads, o.keyMarker, o.uploadIdMarker, o.delimiter,
                              o.encodingType),
              "1000 null null null null"}},
            {"listParts",
             {WDO_TEST_FIELDS(ListParts, o.partNumberMarker, o.maxParts, o.uploadId, o.encodingType),
              "0 1000 null null"}},
            {"uploadPartCopy",
             {WDO_TEST_FIELDS(UploadPartCopy, o.srcBucket, o.srcKey, o.partNumber, o.uploadId, o.useRange, o.rangeStart,
                              o.rangeEnd, o.srcVersionId, o.ifMatch, o.ifNoneMatch, o.ifUnmodifiedSince,
                              o.ifModifiedSince),
              "null null 0 null false 0 0 null null null null null"}},
            {"getObject",
             {WDO_TEST_FIELDS(GetObject, o.useRange, o.offset, o.length, o.buffer, o.bufferSize), "false 0 0 null 0"}},
            {"getObjectMeta", {WDO_TEST_FIELDS(GetObjectMeta, o.versionId), "null"}},
            {"headObject", {WDO_TEST_FIELDS(HeadObject, o.versionId), "null"}},
            {"copyObject",
             {WDO_TEST_FIELDS(CopyObject, o.forbidOverwrite, o.taggingDirective, o.srcBucket, o.srcKey, o.checksum,
                              o.storageClass, o.metaInfo),
              "false false null null null null null"}},
            {"deleteObject", {WDO_TEST_FIELDS(DeleteObject, o.versionId), "null"}},
            {"deleteMultipleObjects",
             {WDO_TEST_FIELDS(DeleteMultipleObjects, o.deleteVersions, o.quiet, o.objects, o.encodingType),
              "false false null null"}},
            {"listObjects",
             {WDO_TEST_FIELDS(ListObjects, o.maxKeys, o.delimiter, o.marker, o.encodingType), "1000 null null null"}},
            {"listObjectsV2",
             {WDO_TEST_FIELDS(ListObjectsV2, o.maxKeys, o.delimiter, o.startAfter, o.continuationToken, o.encodingType),
              "1000 null null null null"}},
            {"listObjectVersions",
             {WDO_TEST_FIELDS(ListObjectVersions, o.maxKeys, o.delimiter, o.keyMarker, o.versionIdMarker,
                              o.encodingType),
              "1000 null null null null"}},
            {"putObjectTagging", {WDO_TEST_FIELDS(PutObjectTagging, o.tags), "{0}"}},
            {"putSymlink",
             {WDO_TEST_FIELDS(PutSymlink, o.forbidOverwrite, o.target, o.storageClass, o.metaInfo),
              "false null null null"}},
            {"getSymlink", {WDO_TEST_FIELDS(GetSymlink, o.versionId), "null"}},
            {"restoreObject", {WDO_TEST_FIELDS(RestoreObject, o.days, o.tier), "1 ''"}},
        };
    return table;
}

// Records with no field of their own.
const std::set<std::string> kTablesRecordsWithoutFields = {
    "flush",
    "tell",
    "getFileLength",
    "getFinalizeReply",
    "getServerDefaults",
    "recoverLease",
    "isFileClosed",
    "allowSnapshot",
    "disallowSnapshot",
    "getAclStatus",
    "listXAttrs",
    "getLinkTarget",
    "unsetStoragePolicy",
    "getStoragePolicy",
    "getLocalStoragePolicy",
    "checkStoragePolicy",
    "setRootPolicy",
    "unsetRootPolicy",
    "listAccessPolicy",
    "getBucketInfo",
    "getArchiveDirectRead",
    "getObjectTagging",
    "deleteObjectTagging",
};

TEST(WdoOperationTablesTest, TablesHaveTheirTypesAndOperationCounts) {
    // The type numbers are pinned as values, so reordering them is noticed here.
    EXPECT_EQ(TablesTestMeta().type, 1);
    EXPECT_EQ(TablesTestIO().type, 2);
    EXPECT_EQ(TablesTestObject().type, 3);
    std::map<std::string, int> counts;
    for (const auto& op : tablesOperations()) {
        ++counts[op.table];
    }
    // The totals catch an operation that was added to or dropped from a list, even where the
    // hand-written tables would not show it. They have to be changed along with the lists.
    EXPECT_EQ(counts["io"], 12);
    EXPECT_EQ(counts["meta"], 57);
    EXPECT_EQ(counts["object"], 27);
}

TEST(WdoOperationTablesTest, EveryFactoryMakesANewRecordAtItsDefaults) {
    // A reference to the static table, so nothing is copied for the loop.
    const auto& expected = tablesExpectedDefaults();
    for (const auto& op : tablesOperations()) {
        SCOPED_TRACE(op.table + "." + op.name);
        auto ctx = std::make_shared<WdoStoreHandleCtx>();
        auto record = op.options(ctx);
        // Fatal, since the checks after it dereference the record.
        ASSERT_NE(record, nullptr);
        // The first record is still held while the second is made, so equal pointers could only
        // mean that the factory returned the same object again.
        EXPECT_NE(record, op.options(ctx));
        EXPECT_TRUE(ctx->isOk());
        EXPECT_TRUE(record->getAll().empty());
        EXPECT_TRUE(record->getDescriptors().empty());
        EXPECT_EQ(record->credentialsProviderOptions, nullptr);
        // The cast finds out whether this record type has a path. Records without one skip the
        // check, and the test of records without fields pins which of those have none.
        if (auto* pathed = dynamic_cast<WdoPathedOptions*>(record.get())) {
            EXPECT_EQ(pathed->path, nullptr);
        }
        // Bucket and key come from the shared object base, which is why the rows of the object
        // operations leave them out.
        if (auto* object = dynamic_cast<WdoObjectOptions*>(record.get())) {
            EXPECT_EQ(object->bucket, nullptr);
            EXPECT_EQ(object->key, nullptr);
        }
        auto it = expected.find(op.name);
        if (it == expected.end()) {
            EXPECT_TRUE(kTablesRecordsWithoutFields.contains(op.name)) << "no defaults row";
            continue;
        }
        // The row's first part reads the record, its second part is the expected text.
        EXPECT_EQ(it->second.first(*record), it->second.second);
    }
}

TEST(WdoOperationTablesTest, RecordsWithoutFieldsArePathedExceptTheStreamAndPolicyListRecords) {
    // The records in this set must not derive from WdoPathedOptions, while the remaining ones
    // without fields must.
    const std::set<std::string> unpathed = {"flush", "tell", "getFileLength", "getFinalizeReply", "listAccessPolicy"};
    for (const auto& op : tablesOperations()) {
        if (!kTablesRecordsWithoutFields.contains(op.name)) {
            continue;
        }
        SCOPED_TRACE(op.name);
        auto record = op.options(std::make_shared<WdoStoreHandleCtx>());
        // Compares two truths, so it fails both when a listed record has a path and when an
        // unlisted one lacks it.
        EXPECT_EQ(dynamic_cast<WdoPathedOptions*>(record.get()) == nullptr, unpathed.contains(op.name));
    }
}

TEST(WdoOperationTablesTest, SharedSubObjectsAreNewPerRecord) {
    TablesTestMeta meta;
    TablesTestObject object;
    auto ctx = std::make_shared<WdoStoreHandleCtx>();
    // Compares pointers. Both temporary records live until the comparison is done, so the second
    // sub-object cannot reuse the address of a freed first one. If they were shared, filling in
    // the lock of one record would change the other.
    EXPECT_NE(meta.setLockOptions(ctx)->lockInfo, meta.setLockOptions(ctx)->lockInfo);
    EXPECT_NE(meta.getLockOptions(ctx)->lockInfo, meta.getLockOptions(ctx)->lockInfo);
    EXPECT_NE(meta.putTaggingOptions(ctx)->tags, meta.putTaggingOptions(ctx)->tags);
    // Holds for strings as well: the empty default marker is a new object for each record, not one
    // common constant.
    EXPECT_NE(meta.listDirOptions(ctx)->marker, meta.listDirOptions(ctx)->marker);
    EXPECT_NE(object.putObjectTaggingOptions(ctx)->tags, object.putObjectTaggingOptions(ctx)->tags);
    EXPECT_NE(object.restoreObjectOptions(ctx)->tier, object.restoreObjectOptions(ctx)->tier);
}

// The operations that the base tables refuse, each with its exact message.
const std::map<std::string, std::string> kTablesRefusals = {
    {"getFinalizeReply", "current store not support get finalize reply yet."},
    {"getListingCorruptFileBlocks", "current store not support list corrupt file blocks yet."},
    {"putTagging", "current store not support put tagging yet."},
    {"setRootPolicy", "current store not support set root policy yet."},
    {"unsetRootPolicy", "current store not support unset root policy yet."},
    {"listAccessPolicy", "current store not support list access policy yet."},
    {"renameBatch", "current store not support rename batch yet."},
    {"removeBatch", "current store not support remove batch yet."},
    {"getContentSummaryBatch", "current store not support get content summary batch yet."},
    {"getFileStatusBatch", "current store not support get file status batch yet."},
    {"listDirBatch", "current store not support list dir batch yet."},
    {"getBatchJobResult", "current store not support get batch job result yet."},
};

TEST(WdoOperationTablesTest, UnofferedOperationsAreRefusedWith4001AndNoCall) {
    // Collects the names that were really refused, for the comparison of sizes at the end.
    std::set<std::string> refused;
    for (const auto& op : tablesOperations()) {
        SCOPED_TRACE(op.name);
        auto ctx = std::make_shared<WdoStoreHandleCtx>();
        // No call comes back in either case; only the state of the context tells a refusal from an
        // overridden slot.
        EXPECT_FALSE(op.call(ctx, op.options(ctx)));
        if (!op.refusedByBase) {
            EXPECT_TRUE(ctx->isOk());  // the store's own slot answered
            continue;
        }
        refused.insert(op.name);
        // Fatal, because the code and message are read from the status below.
        ASSERT_FALSE(ctx->isOk());
        EXPECT_EQ(ctx->getStatus()->code, 4001);
        EXPECT_TRUE(ctx->getStatus()->isNotSupported());
        auto it = kTablesRefusals.find(op.name);
        ASSERT_NE(it, kTablesRefusals.end());
        EXPECT_EQ(*ctx->getStatus()->message, it->second);
    }
    // Each refused operation was found in the table, so equal sizes mean that the table has no row
    // for an operation that is no longer refused.
    EXPECT_EQ(refused.size(), kTablesRefusals.size());
}

// A value of the key's type that differs from the field's current value.
std::string tablesSampleFor(const TablesKeyRow& key, const std::string& current) {
    // Works from the field's text: a flag that reads "true" gets "0", one that reads "false" gets
    // "1".
    switch (key.type) {
        case WdoOptionType::kBool:
            return current == "true" ? "0" : "1";
        case WdoOptionType::kString:
            return "sample";
        default:
            // Differs from the defaults of the bound integer fields, which are 0, 1, 100 and 1000.
            // If a default became 500, the override test could no longer tell a working key from
            // an ignored one.
            return "500";
    }
}
// Translates a sample into the text tablesText gives once the field holds it: "0" becomes false, a
// string gains its quotes and a number stays as it is.
std::string tablesFieldTextOf(const TablesKeyRow& key, const std::string& sample) {
    if (key.type == WdoOptionType::kBool) {
        return sample == "1" ? "true" : "false";
    }
    return key.type == WdoOptionType::kString ? "'" + sample + "'" : sample;
}

// The field that each field-bound key overrides, read independently of the key tables.
#define WDO_TEST_BOUND(op, Op, key, field)                                                                    \
    {                                                                                                         \
        {#op, key}, tablesDefaults<Wdo##Op##Options>([](Wdo##Op##Options& o) { return tablesText(o.field); }) \
    }
// Keyed by operation and key name together, because one key can fill fields in several records:
// WDO_LIST_OPTS_VERSIONS is bound for getFileStatus, getFileLinkStatus, listDir and
// getContentSummary.
const std::map<std::pair<std::string, std::string>, std::function<std::string(WdoOperationOptions&)>>&
tablesBoundKeys() {
    // Each reader names its field directly. A key table that binds a key to the wrong field
    // therefore fails here, which reading through the key table itself could not show.
    static const std::map<std::pair<std::string, std::string>, std::function<std::string(WdoOperationOptions&)>> table =
        {
            WDO_TEST_BOUND(open, Open, "WDO_CREATE_OPTS_REPLICATION", replication),
            WDO_TEST_BOUND(open, Open, "WDO_CREATE_OPTS_IS_CREATE_PARENT", createParent),
            WDO_TEST_BOUND(close, Close, "WDO_CLOSE_OPTS_IS_COMPLETE_FILE", completeFile),
            WDO_TEST_BOUND(remove, Remove, "WDO_REMOVE_OPTS_IS_IGNORE_HIDDEN", ignoreHidden),
            WDO_TEST_BOUND(remove, Remove, "WDO_REMOVE_OPTS_IS_DELETE_WITH_VERSIONS", withVersions),
            WDO_TEST_BOUND(remove, Remove, "WDO_REMOVE_OPTS_IS_QUIET", quiet),
            WDO_TEST_BOUND(getFileStatus, GetFileStatus, "WDO_LIST_OPTS_VERSIONS", versions),
            WDO_TEST_BOUND(getFileStatus, GetFileStatus, "WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED", extended),
            WDO_TEST_BOUND(getFileStatus, GetFileStatus, "WDO_GET_FILE_STATUS_OPTS_SKIP_LIST_CHECK", skipListCheck),
            WDO_TEST_BOUND(getFileLinkStatus, GetFileLinkStatus, "WDO_LIST_OPTS_VERSIONS", versions),
            WDO_TEST_BOUND(getFileLinkStatus, GetFileLinkStatus, "WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED", extended),
            WDO_TEST_BOUND(getFileLinkStatus, GetFileLinkStatus, "WDO_GET_FILE_STATUS_OPTS_SKIP_LIST_CHECK",
                           skipListCheck),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_IS_ITERATIVE", iterative),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_MAX_KEYS", maxKeys),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_MARKER", marker),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_IS_DETAIL", detail),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_CONTINUATION_TOKEN", continuationToken),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_VERSIONS", versions),
            WDO_TEST_BOUND(listDir, ListDir, "WDO_LIST_OPTS_VERSION_ID_MARKER", versionIdMarker),
            WDO_TEST_BOUND(rename, Rename, "WDO_REMOVE_OPTS_IS_QUIET", quiet),
            WDO_TEST_BOUND(rename, Rename, "WDO_RENAME_OPTS_IS_PREFIX_MOVE", prefixMove),
            WDO_TEST_BOUND(rename, Rename, "WDO_RENAME_OPTS_BATCH_SIZE", batchSize),
            WDO_TEST_BOUND(rename, Rename, "WDO_RENAME_OPTS_APPEND_NAME", appendName),
            WDO_TEST_BOUND(rename, Rename, "WDO_RENAME_OPTS_IS_IGNORE_HIDDEN", ignoreHidden),
            WDO_TEST_BOUND(rename, Rename, "WDO_RENAME_OPTS_IS_ATOMIC_RENAME", atomic),
            WDO_TEST_BOUND(getContentSummary, GetContentSummary, "WDO_GET_CONTENT_SUMMARY_OPTS_PARALLEL", parallel),
            WDO_TEST_BOUND(getContentSummary, GetContentSummary, "WDO_GET_CONTENT_SUMMARY_OPTS_IS_RECURSIVE",
                           recursive),
            WDO_TEST_BOUND(getContentSummary, GetContentSummary, "WDO_LIST_OPTS_MAX_KEYS", maxKeys),
            WDO_TEST_BOUND(getContentSummary, GetContentSummary, "WDO_LIST_OPTS_VERSIONS", versions),
            WDO_TEST_BOUND(mknod, Mknod, "WDO_CREATE_OPTS_IS_CREATE_PARENT", createParent),
            WDO_TEST_BOUND(putObject, PutObject, "WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", forbidOverwrite),
            WDO_TEST_BOUND(initiateMultipartUpload, InitiateMultipartUpload, "WDO_INIT_MPU_OPTS_FORBID_OVERWRITE",
                           forbidOverwrite),
            WDO_TEST_BOUND(completeMultipartUpload, CompleteMultipartUpload, "WDO_COMPLETE_MPU_OPTS_FORBID_OVERWRITE",
                           forbidOverwrite),
            WDO_TEST_BOUND(copyObject, CopyObject, "WDO_COPY_OBJECT_OPTS_FORBID_OVERWRITE", forbidOverwrite),
            WDO_TEST_BOUND(copyObject, CopyObject, "WDO_COPY_OBJECT_OPTS_TAGGING_DIRECTIVE", taggingDirective),
        };
    return table;
}

// Keys without a field that an operation understands; every other key is bound above.
const std::map<std::string, std::set<std::string>> kTablesKeyOnly = {
    {"open",
     {"WDO_OPEN_OPTS_READ_WRITE_UUID", "WDO_CREATE_OPTS_BLOCKSIZE", "WDO_CREATE_OPTS_STORAGE_CLASS",
      "WDO_CREATE_OPTS_OBJECT_CHECKSUM2", "WDO_CREATE_OPTS_IS_FLUSH_ENABLED", "WDO_CREATE_OPTS_IS_APPEND_ENABLED",
      "WDO_CREATE_OPTS_IS_FORBID_OVERWRITE", "WDO_CREATE_OPTS_ALLOW_FILE_OVERWRITE_DIR",
      "WDO_CREATE_OPTS_OBJECT_LARGE_PART_THREHOLD", "WDO_CREATE_OPTS_OBJECT_ESTIMATED_MAX_FILE_LENGTH",
      "WDO_OPEN_OPTS_WRITE_MAGIC_REAL_PATH", "WDO_OPEN_OPTS_WRITE_MAGIC_DESTINATION_KEY",
      "WDO_OPEN_OPTS_WRITER_MAGIC_URI", "WDO_OPEN_OPTS_HAS_GET_FILE_STATUS", "WDO_OPEN_OPTS_GET_FILE_STATUS_INTERVAL",
      "WDO_OPEN_OPTS_FILE_LENGTH", "WDO_OPEN_OPTS_FILE_TYPE", "WDO_OPEN_OPTS_OBJECT_TYPE"}},
    {"remove", {"WDO_LIST_OPTS_TYPE"}},
    {"getFileStatus", {"WDO_LIST_OPTS_TYPE"}},
    {"getFileLinkStatus", {"WDO_LIST_OPTS_TYPE"}},
    {"listDir", {"WDO_LIST_OPTS_TYPE", "WDO_LIST_OPTS_IS_CMD"}},
    {"rename",
     {"WDO_LIST_OPTS_TYPE", "WDO_RENAME_OPTS_CLEAR_SRC_VERSIONS", "WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_ID",
      "WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET", "WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_SECURITY_TOKEN",
      "WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_ENDPOINT", "WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_FORMAT"}},
    {"getContentSummary", {"WDO_LIST_OPTS_TYPE", "WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE"}},
    {"getFileChecksum", {"WDO_CHECKSUM_OPTS_BLOCK_SIZE", "WDO_CHECKSUM_OPTS_CALCULATE"}},
    {"mknod", {"WDO_CREATE_OPTS_REPLICATION", "WDO_CREATE_OPTS_BLOCKSIZE"}},
    {"setStoragePolicy", {"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS"}},
    {"getStoragePolicy", {"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS"}},
    {"getLocalStoragePolicy", {"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS"}},
    {"restore", {"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER"}},
    {"renameBatch", {"WDO_BATCH_JOB_REQUEST_TOKEN"}},
    {"removeBatch", {"WDO_BATCH_JOB_REQUEST_TOKEN"}},
    {"getContentSummaryBatch", {"WDO_BATCH_JOB_REQUEST_TOKEN"}},
    {"getFileStatusBatch", {"WDO_BATCH_JOB_REQUEST_TOKEN"}},
    {"listDirBatch", {"WDO_BATCH_JOB_REQUEST_TOKEN"}},
    {"deleteMultipleObjects", {"WDO_DELETE_OBJECTS_OPTS_PARALLEL"}},
    {"getObject", {"WDO_GET_OBJECT_OPTS_RANGE_HEADER", "WDO_GET_OBJECT_OPTS_RANGE_BEHAVIOR_HEADER"}},
};

// The operations that read the status group's keys (the object store's status lookup).
const std::set<std::string> kTablesStatusGroup = {
    "getFileStatus",   "getFileLinkStatus", "getAclStatus", "getXAttrs", "listXAttrs",
    "getFileChecksum", "putTagging",        "restore",      "setMeta",   "setOwner",
    "setPermission",   "archive",           "unarchive",
};

// Compares complete sets, so a key too many fails as surely as a missing one. For listDir two keys
// without a field and seven bound ones make nine.
TEST(WdoOperationTablesTest, EveryOperationUnderstandsExactlyItsKeys) {
    for (const auto& op : tablesOperations()) {
        SCOPED_TRACE(op.name);
        std::set<std::string> expected;
        if (auto it = kTablesKeyOnly.find(op.name); it != kTablesKeyOnly.end()) {
            expected = it->second;
        }
        // The map is ordered by operation and key; the loop simply picks the rows of this
        // operation.
        for (const auto& [bound, reader] : tablesBoundKeys()) {
            if (bound.first == op.name) {
                expected.insert(bound.second);
            }
        }
        // The group adds four keys. Operations such as getFileStatus have them from the other
        // tables already, and the set absorbs the duplicates.
        if (kTablesStatusGroup.contains(op.name)) {
            expected.insert({"WDO_LIST_OPTS_VERSIONS", "WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED",
                             "WDO_GET_FILE_STATUS_OPTS_SKIP_LIST_CHECK", "WDO_LIST_OPTS_TYPE"});
        }
        std::set<std::string> actual;
        for (const auto& key : op.keys) {
            actual.insert(key.name);
        }
        // Records that declare no key table of their own know the caller-context keys.
        if (actual == std::set<std::string>{"WDO_CALLER_CONTEXT_OPTS_CONTEXT", "WDO_CALLER_CONTEXT_OPTS_SIGNATURE"}) {
            // Such operations are expected to have no keys of their own, so the set is emptied to
            // match.
            actual.clear();
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(WdoOperationTablesTest, EveryKeyOverridesItsFieldOrStaysInTheMap) {
    const auto& bound = tablesBoundKeys();
    // Counts the bound keys met on the walk; checked against the size of the hand-written table at
    // the end.
    size_t boundSeen = 0;
    for (const auto& op : tablesOperations()) {
        for (const auto& key : op.keys) {
            SCOPED_TRACE(op.name + " " + key.name);
            auto ctx = std::make_shared<WdoStoreHandleCtx>();
            auto record = op.options(ctx);
            auto reader = bound.find({op.name, key.name});
            // The record's key table and the hand-written one have to agree on whether the key has
            // a field at all.
            EXPECT_EQ(static_cast<bool>(key.field), reader != bound.end());
            if (reader == bound.end()) {
                // A key without a field: its value when absent is one of its type.
                if (!key.absent.empty() && key.type != WdoOptionType::kString) {
                    WdoOptions probe;
                    // Runs the default text through the option parser of the key's type. The
                    // parsed value is ignored, only an error in the context counts.
                    probe.setString(key.name, key.absent);
                    std::shared_ptr<WdoHandleCtx> probeCtx = std::make_shared<WdoHandleCtx>();
                    if (key.type == WdoOptionType::kBool) {
                        probe.getBool(probeCtx, key.name, true);
                    } else {
                        probe.getInt64(probeCtx, key.name, 0);
                    }
                    EXPECT_TRUE(probeCtx->isOk()) << key.absent;
                }
                // This text is neither a flag nor a number, yet the context must stay fine
                // whatever the key's type is: a key without a field is not parsed when keys are
                // applied, it just stays in the map.
                record->setString(key.name, "kept");
                op.applyKeys(ctx, *record);
                EXPECT_TRUE(ctx->isOk());
                EXPECT_EQ(record->getString(key.name, ""), "kept");
                continue;
            }
            ++boundSeen;
            // Derived from the field's current value, so the override is visible. For the quiet
            // flag of remove the field reads true, the sample is "0" and the field must read false
            // afterwards.
            const auto sample = tablesSampleFor(key, reader->second(*record));
            record->setString(key.name, sample);
            op.applyKeys(ctx, *record);
            EXPECT_TRUE(ctx->isOk());
            EXPECT_EQ(reader->second(*record), tablesFieldTextOf(key, sample));
        }
    }
    // A row that names a key which its record does not declare is never reached by the loop; only
    // this count reveals it.
    EXPECT_EQ(boundSeen, bound.size());
}

// Every field-bound integer key is range-checked by the type the key itself carries, not by
// the width of the field it fills (a 32-bit key may fill a 64-bit field).
TEST(WdoOperationTablesTest, EveryBoundIntegerKeyIsRangeCheckedByItsOwnType) {
    // Counts the keys that were tested, so that a filter matching nothing cannot let the test
    // pass.
    size_t checked = 0;
    for (const auto& op : tablesOperations()) {
        for (const auto& key : op.keys) {
            // Skips keys without a field and keys that are not integers.
            if (!key.field || (key.type != WdoOptionType::kInt32 && key.type != WdoOptionType::kInt64)) {
                continue;
            }
            SCOPED_TRACE(op.name + " " + key.name);
            const bool narrow = key.type == WdoOptionType::kInt32;
            // Every integer field holds a 32-bit value; a 64-bit key may fill a narrower field.
            const std::string largest = "2147483647";
            // One above the largest value of the key's type: 2147483647 + 1 for 32 bits,
            // 9223372036854775807 + 1 for 64 bits.
            const std::string beyond = narrow ? "2147483648" : "9223372036854775808";
            // One below the smallest value: -2147483648 - 1 or -9223372036854775808 - 1.
            const std::string below = narrow ? "-2147483649" : "-9223372036854775809";

            auto ctx = std::make_shared<WdoStoreHandleCtx>();
            auto record = op.options(ctx);
            record->setString(key.name, largest);
            op.applyKeys(ctx, *record);
            EXPECT_TRUE(ctx->isOk());
            // The largest 32-bit value has to arrive unchanged, so the check refuses nothing that
            // still fits.
            EXPECT_EQ(key.field(*record), largest);

            for (const auto& text : {beyond, below}) {
                // A new context and record for each text, so the refusal of the first cannot pass
                // for that of the second.
                auto refusedCtx = std::make_shared<WdoStoreHandleCtx>();
                auto fresh = op.options(refusedCtx);
                const std::string before = key.field(*fresh);
                fresh->setString(key.name, text);
                op.applyKeys(refusedCtx, *fresh);
                ASSERT_FALSE(refusedCtx->isOk()) << text;
                EXPECT_EQ(refusedCtx->getStatus()->code, WdoCode::OptionParseError);
                // The message says int64_t for 32-bit keys too, so the wording does not reveal
                // which range was broken.
                EXPECT_EQ(*refusedCtx->getStatus()->message, "Underflow/Overflow int64_t type: " + text);
                // A refused value must leave the field at the default read before.
                EXPECT_EQ(key.field(*fresh), before);
            }
            ++checked;
        }
    }
    // Replication, the batch size of rename and the two maxKeys fields are the bound integer keys
    // of the table above.
    EXPECT_GE(checked, 4u);
}

TEST(WdoOperationTablesTest, MapValuesThatDoNotFitAreRefusedAndSoAreBadBools) {
    TablesTestMeta meta;
    TablesTestObject object;
    auto ctx = std::make_shared<WdoStoreHandleCtx>();

    // An int64 page size beyond int32 is refused, not narrowed; the text is the fixed one
    // and the key goes to the log line.
    auto list = meta.listDirOptions(ctx);
    // This is 4294967296 + 500. Cut down to 32 bits it would become 500, a believable page size,
    // so a silent narrowing would go unnoticed by the caller.
    list->setInt64("WDO_LIST_OPTS_MAX_KEYS", 4294967796LL);
    {
        // The capture is limited to this block, around the one call whose log line is checked.
        LogCapture log;
        wdoApplyOptionKeys(ctx, *list);
        EXPECT_TRUE(log.contains("Option WDO_LIST_OPTS_MAX_KEYS: Underflow/Overflow int64_t type: 4294967796"));
    }
    ASSERT_FALSE(ctx->isOk());
    EXPECT_EQ(ctx->getStatus()->code, WdoCode::OptionParseError);
    EXPECT_EQ(*ctx->getStatus()->message, "Underflow/Overflow int64_t type: 4294967796");
    // Still the default of the factory.
    EXPECT_EQ(list->maxKeys, 100);

    // A context that already failed still learns of a later refusal.
    auto rename = meta.renameOptions(ctx);
    rename->setString("WDO_RENAME_OPTS_BATCH_SIZE", "12x");
    wdoApplyOptionKeys(ctx, *rename);
    // The same context already holds the error of the list above, so finding "12x" shows that the
    // later refusal is not swallowed.
    EXPECT_NE(ctx->getStatus()->message->find("12x"), std::string::npos);
    EXPECT_EQ(rename->batchSize, 0);

    // A flag that is no boolean does not silently turn a protection off.
    auto putCtx = std::make_shared<WdoStoreHandleCtx>();
    auto put = object.putObjectOptions(putCtx);
    // Set to true first, because the default is false and a flag wrongly reset to false would then
    // look untouched.
    put->forbidOverwrite = true;
    put->setString("WDO_PUT_OBJECT_OPTS_FORBID_OVERWRITE", "maybe");
    wdoApplyOptionKeys(putCtx, *put);
    EXPECT_TRUE(put->forbidOverwrite);
    ASSERT_FALSE(putCtx->isOk());
    EXPECT_EQ(putCtx->getStatus()->code, WdoCode::OptionParseError);
}

// Sends the default logger's output into a string for the lifetime of the object. Logger and
// verbosity are global to the process, so output from other threads lands here as well, and two
// captures have to end in the reverse order of their start.
class TablesLogCapture {
public:
    // The old logger and verbosity are saved in the initializer list, before the body replaces
    // them.
    TablesLogCapture() : previous_(spdlog::default_logger()), previousV_(wcomlog::verbosity()) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("tables-test", sink));
        // Raised so that verbose lines are captured too; a value leaked only at a high verbosity
        // has to be seen.
        wcomlog::setVerbosity(99);
    }
    // The sink refers to stream_, so the old logger has to be back before the members are
    // destroyed. That is the case, since this body runs first.
    ~TablesLogCapture() {
        wcomlog::setVerbosity(previousV_);
        spdlog::set_default_logger(previous_);
    }
    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
    int previousV_;
};

TEST(WdoOperationTablesTest, UnknownKeysAreLoggedByNameOnly) {
    TablesLogCapture log;
    TablesTestMeta meta;
    auto ctx = std::make_shared<WdoStoreHandleCtx>();
    // Made by the factory with quiet set to true, which lets the check further down see the key
    // take effect.
    auto remove = meta.removeOptions(ctx);
    // The wide-table credentials are keys of the rename only; a remove logs them as unknown.
    remove->setString("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET", "s3cr3t-value");
    remove->setString("WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_SECURITY_TOKEN", "t0ken-value");
    remove->setString("WDO_OTHER_OPTS_SIGNATURE", "sig-value");
    remove->setString("WDO_OTHER_OPTS_COLOUR", "blue");
    remove->setString("WDO_CALLER_CONTEXT_OPTS_SIGNATURE", "caller-sig");
    // A known key among the unknown ones: it must be applied and must not appear in the log.
    remove->setBool("WDO_REMOVE_OPTS_IS_QUIET", false);
    wdoApplyOptionKeys(ctx, *remove);
    EXPECT_TRUE(ctx->isOk());
    // Unknown keys are no error and do not stop the known ones from being applied.
    EXPECT_FALSE(remove->quiet);
    const auto text = log.text();
    EXPECT_NE(text.find("unknown options WDO_OTHER_OPTS_COLOUR"), std::string::npos);
    EXPECT_NE(text.find("unknown options WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET"), std::string::npos);
    // No value may appear in the log, whatever its key is called; the harmless colour is in the
    // list to show that the rule does not depend on the name.
    for (const char* secret : {"s3cr3t-value", "t0ken-value", "sig-value", "caller-sig", "blue"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    // Caller-context keys are known to every operation.
    EXPECT_EQ(text.find("unknown options WDO_CALLER_CONTEXT"), std::string::npos);
    EXPECT_EQ(text.find("WDO_REMOVE_OPTS_IS_QUIET"), std::string::npos);
}

TEST(WdoOperationTablesTest, AFlagThatIsNoBooleanIsRefused) {
    TablesTestMeta meta;
    for (const char* value : {"yes", "", "2", "on"}) {
        auto ctx = std::make_shared<WdoStoreHandleCtx>();
        auto remove = meta.removeOptions(ctx);
        // Starts out true, so a refused value that was read as false would be noticed.
        remove->quiet = true;
        remove->setString("WDO_REMOVE_OPTS_IS_QUIET", value);
        wdoApplyOptionKeys(ctx, *remove);
        ASSERT_FALSE(ctx->isOk()) << value;
        EXPECT_EQ(ctx->getStatus()->code, 1008) << value;
        EXPECT_TRUE(remove->quiet) << "the field keeps its value: " << value;
    }
    // The word is accepted in capitals as well, and 0 works like false.
    for (const auto& [value, expected] : std::map<std::string, bool>{{"false", false}, {"0", false}, {"TRUE", true}}) {
        auto ctx = std::make_shared<WdoStoreHandleCtx>();
        auto remove = meta.removeOptions(ctx);
        // Starts at the opposite of the expected value, so the check cannot pass without the key
        // being applied.
        remove->quiet = !expected;
        remove->setString("WDO_REMOVE_OPTS_IS_QUIET", value);
        wdoApplyOptionKeys(ctx, *remove);
        EXPECT_TRUE(ctx->isOk()) << value;
        EXPECT_EQ(remove->quiet, expected) << value;
    }
}

TEST(WdoOperationTablesTest, ARecordBuiltFromAnotherCopiesTheMapAndSharesTheCredentials) {
    auto source = std::make_shared<WdoOperationOptions>();
    source->setString("WDO_LIST_OPTS_IS_CMD", "1");
    // The credentials type is only held and handed on: a token pointer stands in for one.
    source->credentialsProviderOptions = std::shared_ptr<WdoAuthCredentialsProviderOptions>(
        std::make_shared<int>(0), reinterpret_cast<WdoAuthCredentialsProviderOptions*>(source.get()));
    // Built from the source while both stay alive, so the checks below can tell what is copied
    // from what is shared.
    WdoOperationOptions copy(source);
    EXPECT_EQ(copy.getAll(), source->getAll());
    // Equality of shared pointers compares the stored addresses, so nothing is read through the
    // credentials pointer.
    EXPECT_EQ(copy.credentialsProviderOptions, source->credentialsProviderOptions);
    copy.setString("WDO_LIST_OPTS_IS_CMD", "0");
    // The source keeps its old value, which shows that the two records do not share one map.
    EXPECT_EQ(source->getString("WDO_LIST_OPTS_IS_CMD", ""), "1");
    // A null source is allowed and gives a record with no options set.
    EXPECT_TRUE(WdoOperationOptions(std::shared_ptr<WdoOperationOptions>()).getAll().empty());
}

}  // namespace

#undef WDO_TEST_NULL_CALL
#undef WDO_TEST_KEEP_BASE
#undef WDO_TEST_ENTRY
#undef WDO_TEST_IO_PURE
#undef WDO_TEST_IO_REFUSED
#undef WDO_TEST_META_PURE
#undef WDO_TEST_META_REFUSED
#undef WDO_TEST_OBJECT_PURE
#undef WDO_TEST_FIELDS
#undef WDO_TEST_BOUND
