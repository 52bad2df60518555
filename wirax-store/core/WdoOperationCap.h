#pragma once

// Capability ids of the store operations: (group << 16) | n, group 1 for meta, 2 for IO
// and 3 for object operations. A store front registers the ids it supports in its
// capability set under their display names, which are the enumerator names below.
// One list, walked twice: once for the ids, once for the name table.
#define WDO_OPERATION_CAP_LIST(X)                                    \
    X(WDO_OPERATION_CAP_MKDIR, 0x10001)                              \
    X(WDO_OPERATION_CAP_REMOVE, 0x10002)                             \
    X(WDO_OPERATION_CAP_GET_FILE_STATUS, 0x10003)                    \
    X(WDO_OPERATION_CAP_LIST_DIR, 0x10004)                           \
    X(WDO_OPERATION_CAP_RENAME, 0x10005)                             \
    X(WDO_OPERATION_CAP_RENAME_GLOB, 0x10006)                        \
    X(WDO_OPERATION_CAP_RENAME_ATOMIC, 0x10007)                      \
    X(WDO_OPERATION_CAP_RENAME_PREFIX_LINK, 0x10008)                 \
    X(WDO_OPERATION_CAP_METRICS, 0x10009)                            \
    X(WDO_OPERATION_CAP_GET_CONTENT_SUMMARY, 0x10065)                \
    X(WDO_OPERATION_CAP_SET_OWNER, 0x10066)                          \
    X(WDO_OPERATION_CAP_SET_PERMISSION, 0x10067)                     \
    X(WDO_OPERATION_CAP_SET_TIMES, 0x10068)                          \
    X(WDO_OPERATION_CAP_TRUNCATE, 0x10069)                           \
    X(WDO_OPERATION_CAP_CONCAT, 0x1006A)                             \
    X(WDO_OPERATION_CAP_GET_FILE_CHECKSUM, 0x1006B)                  \
    X(WDO_OPERATION_CAP_GET_FILE_CHECKSUM_MD5MD5_CRC32, 0x1006C)     \
    X(WDO_OPERATION_CAP_GET_FILE_CHECKSUM_COMPOSITE_CRC, 0x1006D)    \
    X(WDO_OPERATION_CAP_GET_FILE_CHECKSUM_MD5, 0x1006E)              \
    X(WDO_OPERATION_CAP_GET_FILE_CHECKSUM_CRC64, 0x1006F)            \
    X(WDO_OPERATION_CAP_GET_SERVER_DEFAULTS, 0x10097)                \
    X(WDO_OPERATION_CAP_RECOVER_LEASE, 0x10098)                      \
    X(WDO_OPERATION_CAP_IS_FILE_CLOSED, 0x10099)                     \
    X(WDO_OPERATION_CAP_LIST_CORRUPT_FILE_BLOCKS, 0x1009A)           \
    X(WDO_OPERATION_CAP_CREATE_SNAPSHOT, 0x100C9)                    \
    X(WDO_OPERATION_CAP_DELETE_SNAPSHOT, 0x100CA)                    \
    X(WDO_OPERATION_CAP_RENAME_SNAPSHOT, 0x100CB)                    \
    X(WDO_OPERATION_CAP_SNAPSHOT_DIFF, 0x100CC)                      \
    X(WDO_OPERATION_CAP_ALLOW_SNAPSHOT, 0x100CD)                     \
    X(WDO_OPERATION_CAP_DISALLOW_SNAPSHOT, 0x100CE)                  \
    X(WDO_OPERATION_CAP_SET_META, 0x1012D)                           \
    X(WDO_OPERATION_CAP_SET_ACL, 0x1012E)                            \
    X(WDO_OPERATION_CAP_REMOVE_ACL, 0x1012F)                         \
    X(WDO_OPERATION_CAP_GET_ACL_STATUS, 0x10130)                     \
    X(WDO_OPERATION_CAP_REMOVE_ACL_ENTRIES, 0x10131)                 \
    X(WDO_OPERATION_CAP_MODIFY_ACL_ENTRIES, 0x10132)                 \
    X(WDO_OPERATION_CAP_SET_XATTR, 0x10191)                          \
    X(WDO_OPERATION_CAP_REMOVE_XATTR, 0x10192)                       \
    X(WDO_OPERATION_CAP_GET_XATTRS, 0x10193)                         \
    X(WDO_OPERATION_CAP_LIST_XATTRS, 0x10194)                        \
    X(WDO_OPERATION_CAP_CREATE_SYMLINK, 0x101F5)                     \
    X(WDO_OPERATION_CAP_GET_LINK_TARGET, 0x101F6)                    \
    X(WDO_OPERATION_CAP_GET_FILE_LINK_STATUS, 0x101F7)               \
    X(WDO_OPERATION_CAP_MKNOD, 0x10259)                              \
    X(WDO_OPERATION_CAP_FALLOCATE, 0x1025A)                          \
    X(WDO_OPERATION_CAP_SET_LOCK, 0x1025B)                           \
    X(WDO_OPERATION_CAP_GET_LOCK, 0x1025C)                           \
    X(WDO_OPERATION_CAP_ARCHIVE, 0x102BD)                            \
    X(WDO_OPERATION_CAP_UNARCHIVE, 0x102BE)                          \
    X(WDO_OPERATION_CAP_RESTORE, 0x102BF)                            \
    X(WDO_OPERATION_CAP_PUT_TAGGING, 0x102C0)                        \
    X(WDO_OPERATION_CAP_SET_STORAGE_POLICY, 0x102C6)                 \
    X(WDO_OPERATION_CAP_UNSET_STORAGE_POLICY, 0x102C7)               \
    X(WDO_OPERATION_CAP_GET_STORAGE_POLICY, 0x102C8)                 \
    X(WDO_OPERATION_CAP_CHECK_STORAGE_POLICY, 0x102C9)               \
    X(WDO_OPERATION_CAP_BATCH_JOB, 0x10321)                          \
    X(WDO_OPERATION_CAP_OPEN, 0x20001)                               \
    X(WDO_OPERATION_CAP_OPEN_WITH_CREATE, 0x20002)                   \
    X(WDO_OPERATION_CAP_OPEN_WITH_OVERWRITE, 0x20003)                \
    X(WDO_OPERATION_CAP_OPEN_WITH_APPEND, 0x20004)                   \
    X(WDO_OPERATION_CAP_OPEN_WITH_READ_ONLY, 0x20005)                \
    X(WDO_OPERATION_CAP_OPEN_WITH_RANDOM_WRITE, 0x20006)             \
    X(WDO_OPERATION_CAP_OPEN_WITH_CREATE_ONLY_PARENT_EXIST, 0x2000B) \
    X(WDO_OPERATION_CAP_CLOSE, 0x20033)                              \
    X(WDO_OPERATION_CAP_READ, 0x20065)                               \
    X(WDO_OPERATION_CAP_PREAD, 0x20066)                              \
    X(WDO_OPERATION_CAP_WRITE, 0x200C9)                              \
    X(WDO_OPERATION_CAP_FLUSH, 0x200CA)                              \
    X(WDO_OPERATION_CAP_SEEK, 0x2012D)                               \
    X(WDO_OPERATION_CAP_TELL, 0x2012E)                               \
    X(WDO_OPERATION_CAP_GET_FILE_LENGTH, 0x2012F)                    \
    X(WDO_OPERATION_CAP_COPY, 0x20191)                               \
    X(WDO_OPERATION_CAP_GET_FINALIZE_REPLY, 0x201F5)                 \
    X(WDO_OPERATION_CAP_GET_BUCKET_INFO, 0x30001)                    \
    X(WDO_OPERATION_CAP_PUT_ARCHIVE_DIRECT_READ, 0x30032)            \
    X(WDO_OPERATION_CAP_GET_ARCHIVE_DIRECT_READ, 0x30033)            \
    X(WDO_OPERATION_CAP_PUT_OBJECT, 0x30065)                         \
    X(WDO_OPERATION_CAP_APPEND_OBJECT, 0x300C9)                      \
    X(WDO_OPERATION_CAP_INITIATE_MULTIPART_UPLOAD, 0x3012D)          \
    X(WDO_OPERATION_CAP_UPLOAD_PART, 0x3012E)                        \
    X(WDO_OPERATION_CAP_COMPLETE_MULTIPART_UPLOAD, 0x3012F)          \
    X(WDO_OPERATION_CAP_ABORT_MULTIPART_UPLOAD, 0x30130)             \
    X(WDO_OPERATION_CAP_LIST_MULTIPART_UPLOADS, 0x30131)             \
    X(WDO_OPERATION_CAP_LIST_PARTS, 0x30132)                         \
    X(WDO_OPERATION_CAP_UPLOAD_PART_COPY, 0x30133)                   \
    X(WDO_OPERATION_CAP_GET_OBJECT, 0x30191)                         \
    X(WDO_OPERATION_CAP_GET_OBJECT_META, 0x301F5)                    \
    X(WDO_OPERATION_CAP_HEAD_OBJECT, 0x301F6)                        \
    X(WDO_OPERATION_CAP_HEAD_OBJECT_EXTENDED, 0x30259)               \
    X(WDO_OPERATION_CAP_DELETE_OBJECT, 0x302BD)                      \
    X(WDO_OPERATION_CAP_DELETE_MULTIPLE_OBJECTS, 0x302BE)            \
    X(WDO_OPERATION_CAP_LIST_OBJECTS, 0x30321)                       \
    X(WDO_OPERATION_CAP_LIST_OBJECTS_V2, 0x30322)                    \
    X(WDO_OPERATION_CAP_LIST_OBJECT_VERSIONS, 0x30323)               \
    X(WDO_OPERATION_CAP_PUT_OBJECT_TAGGING, 0x30385)                 \
    X(WDO_OPERATION_CAP_GET_OBJECT_TAGGING, 0x30386)                 \
    X(WDO_OPERATION_CAP_DELETE_OBJECT_TAGGING, 0x30387)              \
    X(WDO_OPERATION_CAP_PUT_SYMLINK, 0x303E9)                        \
    X(WDO_OPERATION_CAP_GET_SYMLINK, 0x303EA)                        \
    X(WDO_OPERATION_CAP_RESTORE_OBJECT, 0x3044C)

enum WdoOperationCap : int {
#define WDO_OPERATION_CAP_ENUM(name, id) name = id,
    WDO_OPERATION_CAP_LIST(WDO_OPERATION_CAP_ENUM)
#undef WDO_OPERATION_CAP_ENUM
};

// The display name of a known capability id ("WDO_OPERATION_CAP_MKDIR"), or null.
const char* wdoOperationCapName(int id);
