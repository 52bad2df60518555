#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Shared constants of the file-system client: namespace request type names and header
// names, keys of service-side records, file name prefixes and suffixes, the checksum
// header of block meta files, quota and layout numbers, and the bit layout of directory
// ids. These are protocol and storage vocabulary: the namespace service, the object store
// and the stored block files expect exactly these texts and numbers.
//
// Numbers and C strings need no construction. The std::string and shared-string constants
// are built before main; start-up code of other units must not read them.
class WfsConstant {
public:
    WfsConstant() = delete;

    static constexpr int64_t QUOTA_DONT_SET = INT64_MAX;
    static constexpr int64_t QUOTA_RESET = -1;
    static constexpr int32_t KVY_STATS_DB_FILE_MAX_SIZE = 1048576;
    static constexpr int32_t CLUSTER_ID_MASK = 0xFFFFF;
    static constexpr int32_t CLUSTER_ID_OFFSET = 20;
    static constexpr int32_t FILE_DIRECTORY_PATH_MASK = 0xFFFFF;
    static constexpr int32_t FIRST_LEVEL_DIRECTORY_ID_MASK = 0x3FF;
    static constexpr int32_t FIRST_LEVEL_DIRECTORY_ID_OFFSET = 10;
    static constexpr int32_t SECOND_LEVEL_DIRECTORY_ID_MASK = 0x3FF;
    static constexpr int32_t SECOND_LEVEL_DIRECTORY_ID_OFFSET = 0;
    static constexpr char SEPARATOR_CHAR = '/';
    static constexpr int32_t BLOCK_STORAGE_POLICY_ID_UNSPECIFIED = 0;

    // Datanode command kinds, numbered as the datanode protocol does, plus file upload.
    static constexpr int32_t DNA_UNKNOWN = 0;
    static constexpr int32_t DNA_TRANSFER = 1;
    static constexpr int32_t DNA_INVALIDATE = 2;
    static constexpr int32_t DNA_SHUTDOWN = 3;
    static constexpr int32_t DNA_REGISTER = 4;
    static constexpr int32_t DNA_FINALIZE = 5;
    static constexpr int32_t DNA_RECOVERBLOCK = 6;
    static constexpr int32_t DNA_ACCESSKEYUPDATE = 7;
    static constexpr int32_t DNA_BALANCERBANDWIDTHUPDATE = 8;
    static constexpr int32_t DNA_CACHE = 9;
    static constexpr int32_t DNA_UNCACHE = 10;
    static constexpr int32_t DNA_UPLOAD_FILE = 11;

    static constexpr int32_t MAX_PATH_LINKS = 32;
    static constexpr int32_t DATANODE_LAYOUT_VERSION = -57;
    static constexpr int32_t NAMENODE_LAYOUT_VERSION = -63;
    static constexpr int64_t GRANDFATHER_GENERATION_STAMP = 0;
    static constexpr int64_t INVALID_TXID = -12345;
    static constexpr int64_t MIGRATE_IMPORT_BLOCK_SIZE = 8388608;
    static constexpr int32_t DFS_NAMENODE_RPC_PORT_DEFAULT = 8020;
    static constexpr int32_t BYTES_PER_CHECKSUM_DEFAULT = 512;

    // Header of a block's checksum meta file: version 1 (16-bit big-endian), checksum type
    // 2 (CRC32C), 512 bytes per checksum (32-bit big-endian).
    static constexpr int32_t CHECKSUM_HEADER_SIZE = 7;
    static constexpr char CHECKSUM_HEADER_DEFAULT[CHECKSUM_HEADER_SIZE] = {0x00, 0x01, 0x02, 0x00, 0x00, 0x02, 0x00};

    // Request type names of the namespace service.
    static constexpr const char* REQUEST_TYPE_ADD_BLOCK = "addBlock";
    static constexpr const char* REQUEST_TYPE_ADD_DELTA_BLOCK = "deltaAddBlock";
    static constexpr const char* REQUEST_TYPE_ADD_PROXY_USER = "addProxyUser";
    static constexpr const char* REQUEST_TYPE_ADD_PROXY_USERS = "addProxyUsers";
    static constexpr const char* REQUEST_TYPE_ADD_USER_GROUPS_MAPPING = "addUserGroupsMapping";
    static constexpr const char* REQUEST_TYPE_ADD_USER_GROUPS_MAPPINGS = "addUserGroupsMappings";
    static constexpr const char* REQUEST_TYPE_ALLOW_SNAP = "allowSnapshot";
    static constexpr const char* REQUEST_TYPE_APPEND_FILE = "appendFile";
    static constexpr const char* REQUEST_TYPE_ARCHIVE = "archive";
    static constexpr const char* REQUEST_TYPE_CHECK_ACCESS = "checkAccess";
    static constexpr const char* REQUEST_TYPE_CHECK_EMPTY = "checkEmpty";
    static constexpr const char* REQUEST_TYPE_CHECK_STORAGE_POLICY = "checkStoragePolicy";
    static constexpr const char* REQUEST_TYPE_COMPLETE_DELTA_FILE = "deltaCompleteFile";
    static constexpr const char* REQUEST_TYPE_COMPLETE_FILE = "completeFile";
    static constexpr const char* REQUEST_TYPE_CONCAT_FILE = "concatFile";
    static constexpr const char* REQUEST_TYPE_CREATE_FILE = "createFile";
    static constexpr const char* REQUEST_TYPE_CREATE_IMPORT_FILE = "createImportFile";
    static constexpr const char* REQUEST_TYPE_CREATE_MIG_FILE = "createMigFileInfo";
    static constexpr const char* REQUEST_TYPE_CREATE_SNAP = "createSnapshot";
    static constexpr const char* REQUEST_TYPE_CREATE_SYMLINK = "createSymlink";
    static constexpr const char* REQUEST_TYPE_DEL_ACL = "removeAcl";
    static constexpr const char* REQUEST_TYPE_DEL_ACL_ENTRIES = "removeAclEntries";
    static constexpr const char* REQUEST_TYPE_DEL_DEFAULT_ACL = "removeDefaultAcl";
    static constexpr const char* REQUEST_TYPE_DEL_IMPORT_FILE = "deleteImportFile";
    static constexpr const char* REQUEST_TYPE_DEL_PROXY_USER = "deleteProxyUser";
    static constexpr const char* REQUEST_TYPE_DEL_SNAP = "deleteSnapshot";
    static constexpr const char* REQUEST_TYPE_DEL_TRASH_POLICY = "removeTrashPolicy";
    static constexpr const char* REQUEST_TYPE_DEL_USER_GROUPS_MAPPING = "deleteUserGroupsMapping";
    static constexpr const char* REQUEST_TYPE_DEL_XATTR = "removeXAttr";
    static constexpr const char* REQUEST_TYPE_DISALLOW_SNAP = "disallowSnapshot";
    static constexpr const char* REQUEST_TYPE_DUMP_INVENTORY = "dumpInventory";
    static constexpr const char* REQUEST_TYPE_ECHO = "echo";
    static constexpr const char* REQUEST_TYPE_FALLOCATE = "fallocate";
    static constexpr const char* REQUEST_TYPE_FSYNC_FILE = "fsyncFile";
    static constexpr const char* REQUEST_TYPE_GET_ACCESS_INFO = "getNamespaceAccessInfo";
    static constexpr const char* REQUEST_TYPE_GET_ACL_STATUS = "getAclStatus";
    static constexpr const char* REQUEST_TYPE_GET_BATCH_JOB_RESULT = "getBatchJobResult";
    static constexpr const char* REQUEST_TYPE_GET_BLOCK_LOCATIONS = "getBlockLocations";
    static constexpr const char* REQUEST_TYPE_GET_CONFIG = "getConfig";
    static constexpr const char* REQUEST_TYPE_GET_CONTENT_SUMMARY = "getContentSummary";
    static constexpr const char* REQUEST_TYPE_GET_CONTENT_SUMMARY_BATCH = "getContentSummaryBatch";
    static constexpr const char* REQUEST_TYPE_GET_DIRECTORY_STATS = "getDirectoryStats";
    static constexpr const char* REQUEST_TYPE_GET_FILE_INFO = "getFileInfo";
    static constexpr const char* REQUEST_TYPE_GET_FILE_INFO_BATCH = "getFileInfoBatch";
    static constexpr const char* REQUEST_TYPE_GET_FILE_INFO_EXT = "getFileInfoExt";
    static constexpr const char* REQUEST_TYPE_GET_FILE_LINK_INFO = "getFileLinkInfo";
    static constexpr const char* REQUEST_TYPE_GET_JOB_LISTING = "getJobListing";
    static constexpr const char* REQUEST_TYPE_GET_JOB_PROGRESS = "getJobProgress";
    static constexpr const char* REQUEST_TYPE_GET_LINK_TARGET = "getLinkTarget";
    static constexpr const char* REQUEST_TYPE_GET_LISTING = "getListing";
    static constexpr const char* REQUEST_TYPE_GET_LOCK = "getLock";
    static constexpr const char* REQUEST_TYPE_GET_MIG_FILE_INFO = "getMigFileInfo";
    static constexpr const char* REQUEST_TYPE_GET_QUOTA_USAGE = "getQuotaUsage";
    static constexpr const char* REQUEST_TYPE_GET_SERVER_DEFAULTS = "getServerDefaults";
    static constexpr const char* REQUEST_TYPE_GET_STORAGE_POLICY = "getStoragePolicy";
    static constexpr const char* REQUEST_TYPE_GET_STORAGE_SPACE = "getStorageSpace";
    static constexpr const char* REQUEST_TYPE_GET_XATTRS = "getXAttrs";
    static constexpr const char* REQUEST_TYPE_INIT_BATCH = "initBatchImport";
    static constexpr const char* REQUEST_TYPE_IS_FILE_CLOSED = "isFileClosed";
    static constexpr const char* REQUEST_TYPE_LIST_ACCESS_POLICIES = "listAccessPolicies";
    static constexpr const char* REQUEST_TYPE_LIST_DIRECTORY_BATCH = "listDirectoryBatch";
    static constexpr const char* REQUEST_TYPE_LIST_PROXY_USERS = "listProxyUsers";
    static constexpr const char* REQUEST_TYPE_LIST_TRASH_POLICY = "listTrashPolicy";
    static constexpr const char* REQUEST_TYPE_LIST_USER_GROUPS_MAPPING = "listUserGroupsMapping";
    static constexpr const char* REQUEST_TYPE_LIST_XATTRS = "listXAttrs";
    static constexpr const char* REQUEST_TYPE_LOCK = "lock";
    static constexpr const char* REQUEST_TYPE_MKDIRS = "mkdirs";
    static constexpr const char* REQUEST_TYPE_MOD_ACL_ENTRIES = "modifyAclEntries";
    static constexpr const char* REQUEST_TYPE_PUT_CONFIG = "putConfig";
    static constexpr const char* REQUEST_TYPE_PUT_TRASH_POLICY = "putTrashPolicy";
    static constexpr const char* REQUEST_TYPE_RECOVER_LEASE = "recoveryLease";
    static constexpr const char* REQUEST_TYPE_REMOVE = "remove";
    static constexpr const char* REQUEST_TYPE_REMOVE_BATCH = "removeBatch";
    static constexpr const char* REQUEST_TYPE_RENAME = "rename";
    static constexpr const char* REQUEST_TYPE_RENAME2 = "rename2";
    static constexpr const char* REQUEST_TYPE_RENAME_BATCH = "renameBatch";
    static constexpr const char* REQUEST_TYPE_RENAME_SNAP = "renameSnapshot";
    static constexpr const char* REQUEST_TYPE_RENEW_LEASE = "renewLease";
    static constexpr const char* REQUEST_TYPE_RESTORE = "restore";
    static constexpr const char* REQUEST_TYPE_SET_ACL = "setAcl";
    static constexpr const char* REQUEST_TYPE_SET_LOCK = "setLock";
    static constexpr const char* REQUEST_TYPE_SET_OWNER = "setOwner";
    static constexpr const char* REQUEST_TYPE_SET_PERMISSION = "setPermission";
    static constexpr const char* REQUEST_TYPE_SET_QUOTA = "setQuota";
    static constexpr const char* REQUEST_TYPE_SET_ROOT_POLICY = "setRootPolicy";
    static constexpr const char* REQUEST_TYPE_SET_STORAGE_POLICY = "setStoragePolicy";
    static constexpr const char* REQUEST_TYPE_SET_TIMES = "setTimes";
    static constexpr const char* REQUEST_TYPE_SET_XATTR = "setXAttr";
    static constexpr const char* REQUEST_TYPE_SNAP_DIFF = "snapshotDiff";
    static constexpr const char* REQUEST_TYPE_START_BATCH = "startBatchImport";
    static constexpr const char* REQUEST_TYPE_TUNCATE_FILE = "truncateFile";
    static constexpr const char* REQUEST_TYPE_UNARCHIVE = "unarchive";
    static constexpr const char* REQUEST_TYPE_UNLOCK = "unlock";
    static constexpr const char* REQUEST_TYPE_UNSET_ROOT_POLICY = "unsetRootPolicy";
    static constexpr const char* REQUEST_TYPE_UNSET_STORAGE_POLICY = "unsetStoragePolicy";

    static constexpr const char* DFS_REQUEST_TYPE =
        "x-kvy-hdfs-extend-field";  // request header name of the namespace requests
    static constexpr const char* DFS_REQUEST_ID = "x-spantracer-traceid";  // request header name for a trace id
    static constexpr const char* DFS_SOURCE_ADDR =
        "x-kvy-dfs-source-addr";                                         // request header carrying the client address
    static constexpr const char* DFS_REQUESTER = "x-kvy-dfs-requester";  // request header carrying the requesting user
    static constexpr const char* DFS_NS_HEADER = "x-kvy-dfs-ns";         // request header naming the namespace
    static constexpr const char* KVY_DEFAULT_BACKEND_LOCATION =
        ".tqrdata";  // default backend location (data directory) of blocks
    static constexpr const char* KVY_STATS_DB_FILE = "STATS_DB_NAME";  // name of the statistics database file
    static constexpr const char* NAMESPACE_CONFIG_KEY =
        "NamespaceConfiguration";                                          // key of namespace configuration records
    static constexpr const char* PROPERTY_KEY = "property";                // key of one configuration property
    static constexpr const char* NAME_KEY = "name";                        // key of a property's name
    static constexpr const char* VALUE_KEY = "value";                      // key of a property's value
    static constexpr const char* ANALYZER_JOBS = "analyzerJobs";           // key of the list of analyzer jobs
    static constexpr const char* ANALYZER_JOB = "analyzerJob";             // key of one analyzer job
    static constexpr const char* ANALYZER_JOB_ID = "id";                   // analyzer job field
    static constexpr const char* ANALYZER_JOB_TYPE = "type";               // analyzer job field
    static constexpr const char* ANALYZER_JOB_STATE = "state";             // analyzer job field
    static constexpr const char* ANALYZER_JOB_CREATE_TIME = "createTime";  // analyzer job field
    static constexpr const char* ANALYZER_JOB_INVENTORY_DATA_LOC = "inventoryDataLoc";    // analyzer job field
    static constexpr const char* ANALYZER_JOB_BACKUP_META_OUTPATH = "backupMetaOutpath";  // analyzer job field
    static constexpr const char* BACKEND_DB_SNAPSHOT_NAME = "snapshotName";  // backend database snapshot field
    static constexpr const char* BACKEND_DB_SNAPSHOT_INFO = "snapshotInfo";  // backend database snapshot field
    static constexpr const char* BACKEND_DB_SNAPSHOT_STATE = "state";        // backend database snapshot field
    static constexpr const char* INVENTORY_FIELDS_KEY = "fields";            // key of the inventory field list
    static constexpr const char* INVENTORY_FIELD_ENTRY_KEY = "field";        // key of one inventory field

    static const std::string DATA_BLOCK_DUMMYFILE_SUFFIX;  // suffix of a data block's placeholder file
    static const std::string BLOCK_FILE_PREFIX;            // prefix of block names
    static const std::string FS_DEFAULT_NAME_KEY;          // configuration key of the default file system
    static const std::string DEFAULT_FS;                   // default file system
    static const std::string HDFS_URI_SCHEME;              // URI scheme
    static const std::string DELTA_SUFFIX;                 // suffix of delta files
    static const std::string MIGRATE_SCHEME;               // prefix of migration sources
    static const std::string METRIC_PREFIX;                // prefix of metric names
    static const std::string TAG_DIRECTIVE;                // object-store request header
    static const std::string TAG_COPY_MODE;                // value of the tagging directive
    static const std::string RESTORE_STATUS;               // object-store response header with the restore state
    static const std::string RESTORE_EXPIRE;               // key of the restore expiry inside that header
    static const std::string SYNC_REQUEST;                 // object-store request header
    static const std::string HDFS_TYPE;                    // service type text
    static const std::string BLOCK_TOKEN_HEADER;           // request header carrying a block token

    static const std::shared_ptr<std::string> EMPTY_STRING;  // shared by all holders: never written through
    static const std::shared_ptr<std::string> KVY_DEFAULT_BACKEND_LOCATION_PTR;
};
