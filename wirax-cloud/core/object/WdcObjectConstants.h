#pragma once

#include <memory>
#include <string>
#include <vector>

// The names and values that the object layer's components share: header names of both
// dialects, payload markers, storage classes, restore tiers, the keys of the file meta info
// JSON, user-agent keys, local file names and the S3 region suffixes. Made during static
// initialisation and never changed afterwards, so any thread reads them without a lock.
// "KVY_" constants belong to the Kvy dialect, "S3_" ones to the S3 dialect; the rest are
// shared by both. Values are case-sensitive.
using WdcConstant = const std::shared_ptr<std::string>;

// Request and response headers.
extern WdcConstant KVY_CONTENT_MD5, S3_CONTENT_MD5;
extern WdcConstant KVY_CONTENT_TYPE, S3_CONTENT_TYPE;
extern WdcConstant KVY_CONTENT_LENGTH, S3_CONTENT_LENGTH, S3_DECODED_CONTENT_LENGTH;
extern WdcConstant KVY_DATE, S3_DATE_V2;
extern WdcConstant KVY_DATE_V4, S3_DATE_V4;
extern WdcConstant KVY_AUTHORIZATION, S3_AUTHORIZATION;
extern WdcConstant KVY_STS_SECURITY_TOKEN, S3_STS_SECURITY_TOKEN;
extern WdcConstant KVY_CONTENT_SHA256, S3_CONTENT_SHA256;
extern WdcConstant KVY_STORAGE_CLASS_KEY, S3_STORAGE_CLASS_KEY;
extern WdcConstant KVY_CHECKSUM_CRC32_KEY, S3_CHECKSUM_CRC32_KEY;

// Payload markers, service names, defaults and date formats.
extern WdcConstant KVY_UNSIGNED_PAYLOAD, S3_UNSIGNED_PAYLOAD;
extern WdcConstant KVY_EMPTY_PAYLOAD, S3_EMPTY_PAYLOAD;
extern WdcConstant KVY_SERVICE_TYPE, S3_SERVICE_TYPE;
extern WdcConstant KVY_STORAGE_CLASS_DEFAULT, S3_STORAGE_CLASS_DEFAULT;
extern WdcConstant KVY_CHECKSUM_DEFAULT, S3_CHECKSUM_DEFAULT;
extern WdcConstant KVY_HEAD_MTIME_FORMAT, S3_HEAD_MTIME_FORMAT;
extern WdcConstant KVY_CCTZ_HEAD_MTIME_FORMAT, S3_CCTZ_HEAD_MTIME_FORMAT;

// Kvy-only headers.
extern WdcConstant KVY_RANGE_BEHAVIOR;
extern WdcConstant KVY_SYMLINK_TARGET;
extern WdcConstant KVY_FORBIDDEN_OVERWRITE;
extern WdcConstant KVY_COPY_OBJECT_METADATA_DIRECTIVE;
extern WdcConstant KVY_META_PREFIX;
extern WdcConstant KVY_META_WIRAX_KEY;
extern WdcConstant KVY_PREFIX_COPY_SOURCE_PREFIX_KEY;
extern WdcConstant KVY_PREFIX_COMMON_PREFIX_KEY;
extern WdcConstant KVY_HDFS_BLOCK_TOKEN_KEY;

// Kvy-only query parameters (sub-resources).
extern WdcConstant KVY_OBJECT_TAGGING;
extern WdcConstant KVY_SYMLINK;
extern WdcConstant KVY_ARCHIVE_DIRECT_READ;
extern WdcConstant KVY_ENCODING_TYPE;
extern WdcConstant KVY_VERSION_ID_KEY;

// Kvy object types.
extern WdcConstant KVY_TYPE_NORMAL, KVY_TYPE_APPENDABLE, KVY_TYPE_MULTIPART, KVY_TYPE_SYMLINK;

// Storage classes of the Kvy object store.
extern WdcConstant STORAGE_CLASS_STANDARD, STORAGE_CLASS_IA, STORAGE_CLASS_ARCHIVE, STORAGE_CLASS_COLD_ARCHIVE,
    STORAGE_CLASS_DEEP_COLD_ARCHIVE;
// Storage classes of the S3 dialect.
extern WdcConstant S3_STORAGE_CLASS_STANDARD, S3_STORAGE_CLASS_INTELLIGENT_TIERING, S3_STORAGE_CLASS_IA,
    S3_STORAGE_CLASS_ONEZONE_IA, S3_STORAGE_CLASS_GLACIER_INSTANT_RETRIEVAL,
    S3_STORAGE_CLASS_GLACIER_FLEXIBLE_RETRIEVAL, S3_STORAGE_CLASS_GLACIER_DEEP_ARCHIVE,
    S3_STORAGE_CLASS_REDUCED_REDUNDANCY;
// Storage classes other stores answer through the S3 dialect.
extern WdcConstant S3_STORAGE_CLASS_STANDARD_KVY, S3_STORAGE_CLASS_IA_KVY, S3_STORAGE_CLASS_ARCHIVE_KVY,
    S3_STORAGE_CLASS_COLD_ARCHIVE_KVY, S3_STORAGE_CLASS_ARCHIVE_COS;

// Restore tiers.
extern WdcConstant RESTORE_TIER_EXPEDITED, RESTORE_TIER_STANDARD, RESTORE_TIER_BULK;

// Keys of the file meta info JSON kept in object metadata.
extern WdcConstant META_OWNER_KEY, META_GROUP_KEY, META_PERMISSION_KEY, META_ATIME_KEY, META_MTIME_KEY,
    META_REPLICATION_KEY, META_BLOCKSIZE_KEY, META_XATTRS_KEY_KEY, META_XATTR_NAME_KEY, META_XATTR_NS_KEY,
    META_XATTR_VALUE_KEY, META_ACL_ENTRIES_KEY;

// Names of the user-agent pseudo-headers (the store layer declares the same three names).
extern WdcConstant KVY_USER_AGENT_MODULE_KEY, KVY_USER_AGENT_FEATURES_KEY, KVY_USER_AGENT_EXTENDED_KEY;

// Local file names of the object writers.
extern WdcConstant OBJECT_WRITER_TMP_FILE_PREFIX;
extern WdcConstant DATA_BLOCK_DUMMYFILE_SUFFIX;

// Host-name suffixes of the public S3 regions, ".s3.<region>.<domain>"; the first suffix an
// S3 authority ends with splits it into bucket and endpoint.
extern const std::vector<std::string> WOBJ_S3_ENDPOINT_LIST;

// The S3 words of what the Kvy dialect sends of writes: the file meta info as user
// metadata, and the overwrite protection as a conditional write.
extern WdcConstant S3_META_WIRAX_KEY, S3_IF_NONE_MATCH;
