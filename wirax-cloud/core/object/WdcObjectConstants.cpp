/*
 * Creates the shared strings of the object layer and the list of S3 host suffixes, once, while the
 * program's static objects are initialised. Within this file that happens from top to bottom, but
 * the order relative to other source files is not fixed, so static initialisers elsewhere must not
 * read these values. The const covers the pointer and not the text behind it: a write through one
 * of them would change the value for every holder, with no lock to order it.
 */
#include "wirax-cloud/core/object/WdcObjectConstants.h"

namespace {
// Each call makes a new string, so constants with equal text, such as KVY_DATE and S3_DATE_V2, are
// different objects. Compare the texts, not the pointers.
std::shared_ptr<std::string> wdcConst(const char* text) { return std::make_shared<std::string>(text); }

// The SHA-256 digest of no bytes, the payload hash of an empty body.
constexpr const char* kWdcEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Builds one suffix per region. Since each starts with ".s3." and names a different region, no
// suffix is the ending of another: a host name can match one at most, and the order of the regions
// decides only how soon it is found.
std::vector<std::string> wdcS3EndpointList() {
    static const char* const regions[] = {
        "us-east-2",      "us-east-1",      "us-west-1",      "us-west-2",    "af-south-1",     "ap-east-1",
        "ap-south-2",     "ap-southeast-3", "ap-southeast-4", "ap-south-1",   "ap-northeast-3", "ap-northeast-2",
        "ap-southeast-1", "ap-southeast-2", "ap-northeast-1", "ca-central-1", "cn-north-1",     "cn-northwest-1",
        "eu-central-1",   "eu-west-1",      "eu-west-2",      "eu-south-1",   "eu-west-3",      "eu-north-1",
        "eu-south-2",     "eu-central-2",   "sa-east-1",      "me-south-1",   "me-central-1",   "il-central-1",
        "us-gov-east-1",  "us-gov-west-1"};
    std::vector<std::string> list;
    for (const char* region : regions) {
        const std::string code(region);
        // Searching backwards from position 0 tests just the start of the code. "cn-north-1" gives
        // ".s3.cn-north-1.amazonaws.com.cn", while "ca-central-1" gives
        // ".s3.ca-central-1.amazonaws.com".
        const bool china = code.rfind("cn-", 0) == 0;
        list.push_back(".s3." + code + (china ? ".amazonaws.com.cn" : ".amazonaws.com"));
    }
    return list;
}
}  // namespace

// Standard HTTP headers have the same name in both dialects but one constant for each, so code for
// a dialect can use its own prefix throughout.
WdcConstant KVY_CONTENT_MD5 = wdcConst("Content-MD5");
WdcConstant S3_CONTENT_MD5 = wdcConst("Content-MD5");
WdcConstant KVY_CONTENT_TYPE = wdcConst("Content-Type");
WdcConstant S3_CONTENT_TYPE = wdcConst("Content-Type");
WdcConstant KVY_CONTENT_LENGTH = wdcConst("Content-Length");
WdcConstant S3_CONTENT_LENGTH = wdcConst("Content-Length");
// In S3's chunked signing this carries the size of the plain payload, while Content-Length counts
// the chunk framing too.
WdcConstant S3_DECODED_CONTENT_LENGTH = wdcConst("x-amz-decoded-content-length");
WdcConstant KVY_DATE = wdcConst("Date");
WdcConstant S3_DATE_V2 = wdcConst("Date");
WdcConstant KVY_DATE_V4 = wdcConst("X-Kvy-Date");
// Version-4 signing uses a date header of its own, apart from the plain Date header above.
WdcConstant S3_DATE_V4 = wdcConst("X-Amz-Date");
WdcConstant KVY_AUTHORIZATION = wdcConst("Authorization");
WdcConstant S3_AUTHORIZATION = wdcConst("Authorization");
WdcConstant KVY_STS_SECURITY_TOKEN = wdcConst("x-kvy-security-token");
WdcConstant S3_STS_SECURITY_TOKEN = wdcConst("X-Amz-Security-Token");
WdcConstant KVY_CONTENT_SHA256 = wdcConst("X-Kvy-Content-Sha256");
WdcConstant S3_CONTENT_SHA256 = wdcConst("X-Amz-Content-Sha256");
WdcConstant KVY_STORAGE_CLASS_KEY = wdcConst("x-kvy-storage-class");
WdcConstant S3_STORAGE_CLASS_KEY = wdcConst("x-amz-storage-class");
// Starts with the user metadata prefix "x-kvy-meta-", so code that gathers headers by
// KVY_META_PREFIX meets the checksum as well.
WdcConstant KVY_CHECKSUM_CRC32_KEY = wdcConst("x-kvy-meta-hash-crc32ecma");
WdcConstant S3_CHECKSUM_CRC32_KEY = wdcConst("x-amz-meta-hash-crc32ecma");

// Takes the place of the body's SHA-256 in a version-4 signature; the signature then does not
// cover the body.
WdcConstant KVY_UNSIGNED_PAYLOAD = wdcConst("UNSIGNED-PAYLOAD");
WdcConstant S3_UNSIGNED_PAYLOAD = wdcConst("UNSIGNED-PAYLOAD");
WdcConstant KVY_EMPTY_PAYLOAD = wdcConst(kWdcEmptySha256);
WdcConstant S3_EMPTY_PAYLOAD = wdcConst(kWdcEmptySha256);
WdcConstant KVY_SERVICE_TYPE = wdcConst("kvy");
WdcConstant S3_SERVICE_TYPE = wdcConst("s3");
WdcConstant KVY_STORAGE_CLASS_DEFAULT = wdcConst("");
WdcConstant S3_STORAGE_CLASS_DEFAULT = wdcConst("");
WdcConstant KVY_CHECKSUM_DEFAULT = wdcConst("");
WdcConstant S3_CHECKSUM_DEFAULT = wdcConst("");
// The zone is literal text, not a conversion: the time must already be in UTC when it is
// formatted. The epoch gives "Thu, 01 Jan 1970 00:00:00 GMT". %h is the short month name, the same
// as %b.
WdcConstant KVY_HEAD_MTIME_FORMAT = wdcConst("%a, %d %h %Y %H:%M:%S GMT");
WdcConstant S3_HEAD_MTIME_FORMAT = wdcConst("%a, %d %h %Y %H:%M:%S GMT");
// The same date without the weekday: "01 Jan 1970 00:00:00 GMT". A full header date fits this only
// after its first five characters, "Thu, ", are cut off.
WdcConstant KVY_CCTZ_HEAD_MTIME_FORMAT = wdcConst("%d %h %Y %H:%M:%S GMT");
WdcConstant S3_CCTZ_HEAD_MTIME_FORMAT = wdcConst("%d %h %Y %H:%M:%S GMT");

WdcConstant KVY_RANGE_BEHAVIOR = wdcConst("x-kvy-range-behavior");
WdcConstant KVY_SYMLINK_TARGET = wdcConst("x-kvy-symlink-target");
WdcConstant KVY_FORBIDDEN_OVERWRITE = wdcConst("x-kvy-forbid-overwrite");
WdcConstant KVY_COPY_OBJECT_METADATA_DIRECTIVE = wdcConst("x-kvy-metadata-directive");
WdcConstant KVY_META_PREFIX = wdcConst("x-kvy-meta-");
// Repeats the text of KVY_META_PREFIX and does not derive from it; a change of the prefix has to
// be made here and in KVY_CHECKSUM_CRC32_KEY too.
WdcConstant KVY_META_WIRAX_KEY = wdcConst("x-kvy-meta-wirax");
WdcConstant KVY_PREFIX_COPY_SOURCE_PREFIX_KEY = wdcConst("x-kvy-prefix-link-copy-source-destination-prefix");
WdcConstant KVY_PREFIX_COMMON_PREFIX_KEY = wdcConst("x-kvy-prefix-link-destination-prefix");
WdcConstant KVY_HDFS_BLOCK_TOKEN_KEY = wdcConst("x-kvy-hdfs-block-token");

WdcConstant KVY_OBJECT_TAGGING = wdcConst("tagging");
WdcConstant KVY_SYMLINK = wdcConst("symlink");
WdcConstant KVY_ARCHIVE_DIRECT_READ = wdcConst("bucketArchiveDirectRead");
WdcConstant KVY_ENCODING_TYPE = wdcConst("encoding-type");
WdcConstant KVY_VERSION_ID_KEY = wdcConst("versionId");

WdcConstant KVY_TYPE_NORMAL = wdcConst("Normal");
WdcConstant KVY_TYPE_APPENDABLE = wdcConst("Appendable");
WdcConstant KVY_TYPE_MULTIPART = wdcConst("Multipart");
WdcConstant KVY_TYPE_SYMLINK = wdcConst("Symlink");

WdcConstant STORAGE_CLASS_STANDARD = wdcConst("Standard");
WdcConstant STORAGE_CLASS_IA = wdcConst("IA");
WdcConstant STORAGE_CLASS_ARCHIVE = wdcConst("Archive");
WdcConstant STORAGE_CLASS_COLD_ARCHIVE = wdcConst("ColdArchive");
WdcConstant STORAGE_CLASS_DEEP_COLD_ARCHIVE = wdcConst("DeepColdArchive");
// S3 spells its classes in capitals, and some differ from the Kvy words by case alone: "STANDARD"
// here, "Standard" above. A comparison that ignores case would mix the two sets up.
WdcConstant S3_STORAGE_CLASS_STANDARD = wdcConst("STANDARD");
WdcConstant S3_STORAGE_CLASS_INTELLIGENT_TIERING = wdcConst("INTELLIGENT_TIERING");
WdcConstant S3_STORAGE_CLASS_IA = wdcConst("STANDARD_IA");
WdcConstant S3_STORAGE_CLASS_ONEZONE_IA = wdcConst("ONEZONE_IA");
WdcConstant S3_STORAGE_CLASS_GLACIER_INSTANT_RETRIEVAL = wdcConst("GLACIER_IR");
// On the wire, plain "GLACIER" is the flexible retrieval class; instant retrieval has the separate
// word "GLACIER_IR".
WdcConstant S3_STORAGE_CLASS_GLACIER_FLEXIBLE_RETRIEVAL = wdcConst("GLACIER");
WdcConstant S3_STORAGE_CLASS_GLACIER_DEEP_ARCHIVE = wdcConst("DEEP_ARCHIVE");
WdcConstant S3_STORAGE_CLASS_REDUCED_REDUNDANCY = wdcConst("REDUCED_REDUNDANCY");
// Same texts as the Kvy classes above, but for answers that arrive through the S3 dialect.
WdcConstant S3_STORAGE_CLASS_STANDARD_KVY = wdcConst("Standard");
WdcConstant S3_STORAGE_CLASS_IA_KVY = wdcConst("IA");
WdcConstant S3_STORAGE_CLASS_ARCHIVE_KVY = wdcConst("Archive");
WdcConstant S3_STORAGE_CLASS_COLD_ARCHIVE_KVY = wdcConst("ColdArchive");
WdcConstant S3_STORAGE_CLASS_ARCHIVE_COS = wdcConst("ARCHIVE");

WdcConstant RESTORE_TIER_EXPEDITED = wdcConst("Expedited");
WdcConstant RESTORE_TIER_STANDARD = wdcConst("Standard");
WdcConstant RESTORE_TIER_BULK = wdcConst("Bulk");

// Writer and reader of the meta info JSON share these keys. Objects already stored carry them, so
// a changed text would make the reader pass over the old fields without an error.
WdcConstant META_OWNER_KEY = wdcConst("owner");
WdcConstant META_GROUP_KEY = wdcConst("group");
WdcConstant META_PERMISSION_KEY = wdcConst("permission");
WdcConstant META_ATIME_KEY = wdcConst("atime");
WdcConstant META_MTIME_KEY = wdcConst("mtime");
WdcConstant META_REPLICATION_KEY = wdcConst("replication");
WdcConstant META_BLOCKSIZE_KEY = wdcConst("blockSize");
WdcConstant META_XATTRS_KEY_KEY = wdcConst("xattrs");
WdcConstant META_XATTR_NAME_KEY = wdcConst("xattrname");
WdcConstant META_XATTR_NS_KEY = wdcConst("xattrns");
WdcConstant META_XATTR_VALUE_KEY = wdcConst("xattrvalue");
// Holds the whole ACL specification as one string, whereas "xattrs" holds an array of objects.
WdcConstant META_ACL_ENTRIES_KEY = wdcConst("acls");

WdcConstant KVY_USER_AGENT_MODULE_KEY = wdcConst("user-agent-module");
WdcConstant KVY_USER_AGENT_FEATURES_KEY = wdcConst("user-agent-features");
WdcConstant KVY_USER_AGENT_EXTENDED_KEY = wdcConst("user-agent-extended");

WdcConstant OBJECT_WRITER_TMP_FILE_PREFIX = wdcConst("object-tmp-");
WdcConstant DATA_BLOCK_DUMMYFILE_SUFFIX = wdcConst(".dummyfile");

// Built from the function's own table and not from the constants above, so its place in this file
// does not matter.
const std::vector<std::string> WOBJ_S3_ENDPOINT_LIST = wdcS3EndpointList();

// The S3 counterpart of KVY_META_WIRAX_KEY.
WdcConstant S3_META_WIRAX_KEY = wdcConst("x-amz-meta-wirax");
// With the value "*", a write succeeds only if the object does not exist yet.
WdcConstant S3_IF_NONE_MATCH = wdcConst("If-None-Match");
