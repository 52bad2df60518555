/*
 * Holds the arguments of file, directory, link, snapshot, ACL, attribute, lock, storage-policy and
 * batch calls as plain public data. Many records also carry `kKeys`, a compile-time table that
 * ties a text option to its value type, to the field that takes the value and, for some keys, to a
 * default text. An entry that names no field declares the key without giving its value a place in
 * the record. Tables that several records need stand once in WdoMetaKeys and are copied or joined
 * into each record, so a key added there reaches every record that uses the group.
 */
#pragma once

// The option records of the namespace (meta) operations, one class each, with their
// defaults and the option keys their calls understand. Lists, sub-records and tag maps
// are owned by their record and may be shared with the caller; list entries are passed on
// unread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wirax-store/core/WdoBatchTasks.h"
#include "wirax-store/core/WdoLockInfo.h"
#include "wirax-store/core/WdoObjectOptions.h"
#include "wirax-store/core/WdoPathedOptions.h"
#include "wirax-store/core/WdoStrUtil.h"

// Declarations are enough here because the records hold these types through shared_ptr alone. A
// shared_ptr fixes its deleter where the object is created, so a record can be destroyed in code
// that never sees the full type. Code that creates or reads such an object needs the defining
// header.
class WdoAclEntry;
class WdoAtomicRenameInfo;
struct WdoConcatSource;
class WdoFileMetaInfo;
struct WdoGetContentSummaryBatchTask;
struct WdoGetFileStatusBatchTask;
struct WdoListDirBatchTask;
struct WdoRemoveBatchTask;
struct WdoRenameBatchTask;
class WdoXAttr;

// Both the list and its entries sit behind shared_ptr. A list field without an initialiser starts
// null, which is a different state from a list of size 0, and an entry inside a list can be null
// as well.
template <class T>
using WdoSharedList = std::shared_ptr<std::vector<std::shared_ptr<T>>>;

// Keys that several meta operations read.
struct WdoMetaKeys {
    static constexpr std::string_view kListVersions = "WDO_LIST_OPTS_VERSIONS";
    static constexpr std::string_view kIsExtended = "WDO_GET_FILE_STATUS_OPTS_IS_EXTENDED";
    static constexpr std::string_view kSkipListCheck = "WDO_GET_FILE_STATUS_OPTS_SKIP_LIST_CHECK";
    static constexpr std::string_view kListType = "WDO_LIST_OPTS_TYPE";  // absent: the store's listing type
    static constexpr std::string_view kMaxKeys = "WDO_LIST_OPTS_MAX_KEYS";
    // Read by the remove and the rename record alike, despite the REMOVE in its text. The two
    // start from different values: `quiet` is true in WdoRemoveOptions and false in
    // WdoRenameOptions, so leaving the key out does not mean the same for both.
    static constexpr std::string_view kIsQuiet = "WDO_REMOVE_OPTS_IS_QUIET";
    static constexpr std::string_view kReplication = "WDO_CREATE_OPTS_REPLICATION";
    static constexpr std::string_view kBlockSize = "WDO_CREATE_OPTS_BLOCKSIZE";
    static constexpr std::string_view kRestoreDays = "WDO_SET_STORAGE_POLICY_OPTS_RESTORE_DAYS";
    static constexpr std::string_view kBatchJobRequestToken = "WDO_BATCH_JOB_REQUEST_TOKEN";

    // The status group: the object store's status lookups and the operations that make one.
    static constexpr auto kStatusGroup = std::to_array<WdoOptionKey<WdoOperationOptions>>({
        {kListVersions, WdoOptionType::kBool, {}, "false"},
        {kIsExtended, WdoOptionType::kBool, {}, "false"},
        {kSkipListCheck, WdoOptionType::kBool, {}, "false"},
        {kListType, WdoOptionType::kInt32},
    });
    // The day count has no field in the records that use this table; without the key, the text "1"
    // is its default.
    static constexpr auto kStoragePolicy = std::to_array<WdoOptionKey<WdoOperationOptions>>({
        {kRestoreDays, WdoOptionType::kInt32, {}, "1"},
    });
    // The token has neither a field nor a default text, so a token that was not given stays
    // distinguishable from one that was.
    static constexpr auto kBatchJob = std::to_array<WdoOptionKey<WdoOperationOptions>>({
        {kBatchJobRequestToken, WdoOptionType::kString},
    });
};

class WdoMkdirOptions : public WdoPathedOptions {
public:
    bool createParent = false;
    // Octal, as the leading 0 says: 0755 is 493 in decimal. Writing 755 would set quite different
    // bits.
    int16_t permission = 0755;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;
};

// The file-system store uses `recursive` only; the other flags go to the object store.
class WdoRemoveOptions : public WdoPathedOptions {
public:
    // Has no entry in `kKeys`, so no option text in this table can turn a plain remove into a
    // recursive one; the caller sets the field itself.
    bool recursive = false;
    bool ignoreHidden = false;
    bool withVersions = false;
    bool quiet = true;

    using Key = WdoOptionKey<WdoRemoveOptions>;
    // The initialiser is compiled while the class is still incomplete, so a field must be declared
    // above the table that points to it. This holds for every `kKeys` in the file that names a
    // field.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kListType, WdoOptionType::kInt32},
        {"WDO_REMOVE_OPTS_IS_IGNORE_HIDDEN", WdoOptionType::kBool, &WdoRemoveOptions::ignoreHidden},
        {"WDO_REMOVE_OPTS_IS_DELETE_WITH_VERSIONS", WdoOptionType::kBool, &WdoRemoveOptions::withVersions},
        {WdoMetaKeys::kIsQuiet, WdoOptionType::kBool, &WdoRemoveOptions::quiet},
    });
};

// A status lookup of a file, or of a link itself; the file-system store uses `versions`
// and `extended` only.
class WdoFileStatusQueryOptions : public WdoPathedOptions {
public:
    bool versions = false;
    bool extended = false;
    bool skipListCheck = false;

    using Key = WdoOptionKey<WdoFileStatusQueryOptions>;
    // The same keys as WdoMetaKeys::kStatusGroup, here bound to fields. The group's "false" texts
    // match the initial values of these three fields; change them together, or a status lookup
    // made inside another operation will start from other defaults than a direct one.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kListVersions, WdoOptionType::kBool, &WdoFileStatusQueryOptions::versions},
        {WdoMetaKeys::kIsExtended, WdoOptionType::kBool, &WdoFileStatusQueryOptions::extended},
        {WdoMetaKeys::kSkipListCheck, WdoOptionType::kBool, &WdoFileStatusQueryOptions::skipListCheck},
        {WdoMetaKeys::kListType, WdoOptionType::kInt32},
    });
};

// Adds nothing of its own: fields and `kKeys` come from the base, and pointers to base members
// work on a derived record too. It is still a type of its own, so a call can tell it from the link
// lookup.
class WdoGetFileStatusOptions : public WdoFileStatusQueryOptions {};

// `iterative` and `recursive` together are refused by the file-system listing.
class WdoListDirOptions : public WdoPathedOptions {
public:
    bool recursive = false;
    bool versions = false;
    bool detail = false;
    bool iterative = false;
    bool needLocation = false;
    int32_t maxKeys = 100;
    // The three position strings start as empty strings, not null, so they can be read without a
    // null test until a caller replaces a pointer. Each record makes its own strings, but a copy
    // of a record shares them with the original.
    WdoStringPtr marker = std::make_shared<std::string>();
    WdoStringPtr continuationToken = std::make_shared<std::string>();
    WdoStringPtr versionIdMarker = std::make_shared<std::string>();

    using Key = WdoOptionKey<WdoListDirOptions>;
    // `recursive` and `needLocation` have no entry and are set by the caller directly. For the
    // page size, a text such as 3000000000 fits the int64 key but lies above 2147483647, the
    // largest int32, and is therefore refused.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kListType, WdoOptionType::kInt32},
        {"WDO_LIST_OPTS_IS_ITERATIVE", WdoOptionType::kBool, &WdoListDirOptions::iterative},
        // carried as int64; a value outside int32 is refused, not narrowed
        {WdoMetaKeys::kMaxKeys, WdoOptionType::kInt64, &WdoListDirOptions::maxKeys},
        {"WDO_LIST_OPTS_MARKER", WdoOptionType::kString, &WdoListDirOptions::marker},
        {"WDO_LIST_OPTS_IS_CMD", WdoOptionType::kBool, {}, "false"},
        {"WDO_LIST_OPTS_IS_DETAIL", WdoOptionType::kBool, &WdoListDirOptions::detail},
        {"WDO_LIST_OPTS_CONTINUATION_TOKEN", WdoOptionType::kString, &WdoListDirOptions::continuationToken},
        {WdoMetaKeys::kListVersions, WdoOptionType::kBool, &WdoListDirOptions::versions},
        {"WDO_LIST_OPTS_VERSION_ID_MARKER", WdoOptionType::kString, &WdoListDirOptions::versionIdMarker},
    });
};

// The file-system store uses the two paths only; the rest goes to the object store.
class WdoRenameOptions : public WdoPathedOptions {
public:
    WdoStringPtr srcPath;
    WdoStringPtr dstPath;
    int32_t batchSize = 0;
    bool ignoreHidden = false;
    bool appendName = false;
    bool prefixMove = false;
    bool quiet = false;
    bool atomic = false;  // guarded by the wide-table lock of atomicRenameInfo
    // Starts null and has no entry in `kKeys`. Setting the atomic key changes only the flag, so
    // this pointer has to be supplied separately.
    std::shared_ptr<WdoAtomicRenameInfo> atomicRenameInfo;

    using Key = WdoOptionKey<WdoRenameOptions>;
    // The paths are not options and are missing here on purpose of the call: they are its
    // arguments. The key for clearing source versions and the lock credentials name no field, so
    // their values are not found in the record after the table has been applied.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kListType, WdoOptionType::kInt32},
        {WdoMetaKeys::kIsQuiet, WdoOptionType::kBool, &WdoRenameOptions::quiet},
        {"WDO_RENAME_OPTS_IS_PREFIX_MOVE", WdoOptionType::kBool, &WdoRenameOptions::prefixMove},
        {"WDO_RENAME_OPTS_BATCH_SIZE", WdoOptionType::kInt32, &WdoRenameOptions::batchSize},
        {"WDO_RENAME_OPTS_APPEND_NAME", WdoOptionType::kBool, &WdoRenameOptions::appendName},
        {"WDO_RENAME_OPTS_IS_IGNORE_HIDDEN", WdoOptionType::kBool, &WdoRenameOptions::ignoreHidden},
        {"WDO_RENAME_OPTS_IS_ATOMIC_RENAME", WdoOptionType::kBool, &WdoRenameOptions::atomic},
        {"WDO_RENAME_OPTS_CLEAR_SRC_VERSIONS", WdoOptionType::kBool, {}, "false"},
        // the wide-table lock's credentials, read when the rename is atomic
        {"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_ID", WdoOptionType::kString},
        {"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_ACCESS_KEY_SECRET", WdoOptionType::kString},
        {"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_SECURITY_TOKEN", WdoOptionType::kString},
        {"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_ENDPOINT", WdoOptionType::kString},
        {"WDO_RENAME_OPTS_ATOMIC_RENAME_QBX_PROVIDER_FORMAT", WdoOptionType::kString},
    });
};

class WdoGetContentSummaryOptions : public WdoPathedOptions {
public:
    bool versions = false;
    bool parallel = false;
    // On by default, unlike `recursive` in the remove and listing records, and it can be switched
    // off through its key.
    bool recursive = true;
    int32_t maxKeys = 1000;  // listing page size of the object store's walk

    using Key = WdoOptionKey<WdoGetContentSummaryOptions>;
    // `maxKeys` is an int32 field behind an int64 key, as in WdoListDirOptions, so the same range
    // rule applies to it.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kListType, WdoOptionType::kInt32},
        {"WDO_GET_CONTENT_SUMMARY_OPTS_SERVER_MODE", WdoOptionType::kBool},  // absent: the store's setting
        {"WDO_GET_CONTENT_SUMMARY_OPTS_PARALLEL", WdoOptionType::kBool, &WdoGetContentSummaryOptions::parallel},
        {"WDO_GET_CONTENT_SUMMARY_OPTS_IS_RECURSIVE", WdoOptionType::kBool, &WdoGetContentSummaryOptions::recursive},
        {WdoMetaKeys::kMaxKeys, WdoOptionType::kInt64, &WdoGetContentSummaryOptions::maxKeys},
        {WdoMetaKeys::kListVersions, WdoOptionType::kBool, &WdoGetContentSummaryOptions::versions},
    });
};

class WdoSetOwnerOptions : public WdoPathedOptions {
public:
    // Both names start null rather than empty, so a name that was not given can be told from an
    // empty one.
    WdoStringPtr user;
    WdoStringPtr group;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;

    // A compile-time copy of the shared table. Its entries name no field, so the status options of
    // this call do not show up in the record.
    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoSetPermissionOptions : public WdoPathedOptions {
public:
    int16_t permission = 0755;
    std::shared_ptr<WdoFileMetaInfo> metaInfo;

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoSetTimesOptions : public WdoPathedOptions {
public:
    // 0 is an ordinary value for both times, not a mark for "unset": the record cannot tell a time
    // that was left out from one set to 0.
    int64_t atime = 0;
    int64_t mtime = 0;
};

class WdoTruncateOptions : public WdoPathedOptions {
public:
    // Here too 0 is an ordinary value, so a record left as constructed asks for size 0.
    int64_t size = 0;
};

class WdoConcatOptions : public WdoPathedOptions {
public:
    WdoSharedList<WdoConcatSource> sources;
};

// 0 composite CRC, 1 MD5 of MD5 of CRC32.
class WdoGetFileChecksumOptions : public WdoPathedOptions {
public:
    int8_t checksumType = 0;

    // The shared group is typed for WdoOperationOptions and the added entries for this record;
    // wdoJoinKeys makes one table of both. The block-size text 134217728 is 128 * 1024 * 1024.
    // `checksumType` has no entry and is set by the caller.
    static constexpr auto kKeys = wdoJoinKeys(
        WdoMetaKeys::kStatusGroup, std::to_array<WdoOptionKey<WdoGetFileChecksumOptions>>({
                                       {"WDO_CHECKSUM_OPTS_BLOCK_SIZE", WdoOptionType::kInt64, {}, "134217728"},
                                       {"WDO_CHECKSUM_OPTS_CALCULATE", WdoOptionType::kBool, {}, "false"},
                                   }));
};

// Records without fields of their own still give each call its own parameter type, so a field
// added to one of them later does not touch the others.
class WdoGetServerDefaultsOptions : public WdoPathedOptions {};
class WdoRecoverLeaseOptions : public WdoPathedOptions {};
class WdoIsFileClosedOptions : public WdoPathedOptions {};

class WdoGetListingCorruptFileBlocksOptions : public WdoPathedOptions {
public:
    int32_t maxKeys = 100;
    // Null at first, unlike the marker of WdoListDirOptions, which starts as an empty string. Code
    // shared by both listings has to allow for the two forms.
    WdoStringPtr marker;
};

// Snapshots of the directory `path`.
class WdoCreateSnapshotOptions : public WdoPathedOptions {
public:
    WdoStringPtr snapshotName;
};

class WdoDeleteSnapshotOptions : public WdoPathedOptions {
public:
    WdoStringPtr snapshotName;
};

class WdoRenameSnapshotOptions : public WdoPathedOptions {
public:
    WdoStringPtr srcSnapshotName;
    WdoStringPtr dstSnapshotName;
};

class WdoSnapshotDiffOptions : public WdoPathedOptions {
public:
    // Neither name has a default: both pointers are null until the caller sets them.
    WdoStringPtr fromSnapshot;
    WdoStringPtr toSnapshot;
};

class WdoAllowSnapshotOptions : public WdoPathedOptions {};
class WdoDisallowSnapshotOptions : public WdoPathedOptions {};

class WdoSetMetaOptions : public WdoPathedOptions {
public:
    std::shared_ptr<WdoFileMetaInfo> metaInfo;  // required by the file-system call

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoSetAclOptions : public WdoPathedOptions {
public:
    WdoSharedList<WdoAclEntry> aclEntries;
};

// Removes only the default ACL with removeDefault, else the whole extended ACL.
class WdoRemoveAclOptions : public WdoPathedOptions {
public:
    bool removeDefault = false;
};

class WdoGetAclStatusOptions : public WdoPathedOptions {
public:
    // The record adds no field, yet it accepts the status keys, because reading the ACL is one of
    // the operations that use the status group.
    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoRemoveAclEntriesOptions : public WdoPathedOptions {
public:
    WdoSharedList<WdoAclEntry> aclEntries;
};

class WdoModifyAclEntriesOptions : public WdoPathedOptions {
public:
    WdoSharedList<WdoAclEntry> aclEntries;
};

class WdoSetXAttrOptions : public WdoPathedOptions {
public:
    std::shared_ptr<WdoXAttr> xattr;
    int32_t flag = 0;  // set mode, passed to the service unchanged
};

class WdoRemoveXAttrOptions : public WdoPathedOptions {
public:
    std::shared_ptr<WdoXAttr> xattr;
};

// The attributes to fetch.
class WdoGetXAttrsOptions : public WdoPathedOptions {
public:
    WdoSharedList<WdoXAttr> xattrs;

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoListXAttrsOptions : public WdoPathedOptions {
public:
    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

// linkPath is the link to create, targetPath what it points to.
class WdoCreateSymlinkOptions : public WdoPathedOptions {
public:
    bool createParent = false;
    WdoStringPtr linkPath;
    WdoStringPtr targetPath;
};

class WdoGetLinkTargetOptions : public WdoPathedOptions {};

class WdoGetFileLinkStatusOptions : public WdoFileStatusQueryOptions {};

class WdoMknodOptions : public WdoPathedOptions {
public:
    bool createParent = false;
    int16_t permission = 0755;

    using Key = WdoOptionKey<WdoMknodOptions>;
    // Only `createParent` is bound to a field. Replication and block size exist as keys alone,
    // with "1" and 134217728 (128 * 1024 * 1024) as default texts, and `permission` is a field
    // without a key.
    static constexpr auto kKeys = std::to_array<Key>({
        {WdoMetaKeys::kReplication, WdoOptionType::kInt32, {}, "1"},
        {WdoMetaKeys::kBlockSize, WdoOptionType::kInt64, {}, "134217728"},
        {"WDO_CREATE_OPTS_IS_CREATE_PARENT", WdoOptionType::kBool, &WdoMknodOptions::createParent},
    });
};

class WdoFallocateOptions : public WdoPathedOptions {
public:
    int64_t offset = 0;
    int64_t length = 0;
    int32_t flag = 0;  // mode, passed to the service unchanged
};

class WdoSetLockOptions : public WdoPathedOptions {
public:
    // Created with the record, so there is a lock description to fill in from the start. Copying
    // the record copies the pointer: both copies then describe the same lock, and a change through
    // one shows in the other.
    std::shared_ptr<WdoLockInfo> lockInfo = std::make_shared<WdoLockInfo>();
};

class WdoGetLockOptions : public WdoPathedOptions {
public:
    std::shared_ptr<WdoLockInfo> lockInfo = std::make_shared<WdoLockInfo>();
};

// storageClass is the storage-class code of the operation.
class WdoArchiveOptions : public WdoPathedOptions {
public:
    int8_t storageClass = 0;

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoUnarchiveOptions : public WdoPathedOptions {
public:
    int8_t storageClass = 0;

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoRestoreOptions : public WdoPathedOptions {
public:
    // Not bound to any key: kRestoreDays belongs to the kStoragePolicy table, which this record
    // does not include. A caller changes the day count through the field.
    int32_t days = 1;

    // Adds the restore tier to the status group. The tier has no default text and no field.
    static constexpr auto kKeys =
        wdoJoinKeys(WdoMetaKeys::kStatusGroup, std::to_array<WdoOptionKey<WdoRestoreOptions>>({
                                                   {"WDO_SET_STORAGE_POLICY_OPTS_RESTORE_TIER", WdoOptionType::kString},
                                               }));
};

// Tags to put on the path's object (object store).
class WdoPutTaggingOptions : public WdoObjectOptions {
public:
    // Starts as an empty map, so tags can be inserted without creating it first. Copies of the
    // record share the map.
    std::shared_ptr<WdoStringPairMap> tags = std::make_shared<WdoStringPairMap>();

    static constexpr auto kKeys = WdoMetaKeys::kStatusGroup;
};

class WdoSetStoragePolicyOptions : public WdoPathedOptions {
public:
    int8_t storagePolicyId = 0;

    // Brings in the restore-day key only; the policy itself travels in `storagePolicyId`, which no
    // key sets.
    static constexpr auto kKeys = WdoMetaKeys::kStoragePolicy;
};

class WdoUnsetStoragePolicyOptions : public WdoPathedOptions {};

class WdoGetStoragePolicyOptions : public WdoPathedOptions {
public:
    static constexpr auto kKeys = WdoMetaKeys::kStoragePolicy;
};

class WdoGetLocalStoragePolicyOptions : public WdoPathedOptions {
public:
    static constexpr auto kKeys = WdoMetaKeys::kStoragePolicy;
};

class WdoCheckStoragePolicyOptions : public WdoPathedOptions {};
class WdoSetRootPolicyOptions : public WdoPathedOptions {};
class WdoUnsetRootPolicyOptions : public WdoPathedOptions {};
// Derives from WdoOperationOptions directly and so, unlike the records around it, is not a pathed
// record.
class WdoListAccessPolicyOptions : public WdoOperationOptions {};

// A batch job's task list; the file-system calls refuse an empty or missing one.
template <class Task>
class WdoBatchOptions : public WdoOperationOptions {
public:
    // Null until the caller assigns a list, so "missing" and "empty" are two states and a check
    // has to cover both before reading the size.
    WdoSharedList<Task> tasks;

    static constexpr auto kKeys = WdoMetaKeys::kBatchJob;
};

// Each batch call gets a named class over the template, so it can be declared ahead by name. The
// task type is needed only as a declaration here, since the list holds pointers.
class WdoRenameBatchOptions : public WdoBatchOptions<WdoRenameBatchTask> {};
class WdoRemoveBatchOptions : public WdoBatchOptions<WdoRemoveBatchTask> {};
class WdoGetContentSummaryBatchOptions : public WdoBatchOptions<WdoGetContentSummaryBatchTask> {};
class WdoGetFileStatusBatchOptions : public WdoBatchOptions<WdoGetFileStatusBatchTask> {};
class WdoListDirBatchOptions : public WdoBatchOptions<WdoListDirBatchTask> {};

// jobType: "RENAME", "REMOVE", "GET_CONTENT_SUMMARY", "GET_FILE_INFO" or "LIST_DIRECTORY".
class WdoGetBatchJobResultOptions : public WdoPathedOptions {
public:
    // The strings and the list below start null; nothing in the record ties the job type to the
    // type of the tasks in `taskList`, so the caller keeps the two in step.
    WdoStringPtr jobType;
    WdoStringPtr jobId;
    WdoStringPtr continuationToken;
    WdoSharedList<WdoBatchJobTask> taskList;  // the job's tasks, read for file-status and listing pages
};
