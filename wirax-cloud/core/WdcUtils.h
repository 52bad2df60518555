#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wirax-base/core/WcomHeaderMap.h"
#include "wirax-store/core/WdoStrUtil.h"

class WdoHandleCtx;
class WdoObjectSummary;
class WdoObjectDeleteResult;
class WdoObjectPartInfo;
class WdoObjectListPartResult;
class WdoBatchCopySummary;
class WdoBucketInventoryConfiguration;
namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// The object-layer helpers that both dialects share: the MD5 and file digests, percent
// decoding, the vendor tests of endpoints, typed response-header reads and date
// conversion, restore states and storage-class ranks, and the escaping of server text
// before it reaches a terminal. The dialect twins WdcKvyUtils and WdcS3Utils build on
// these. All static and stateless; any thread.
class WdcUtils {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = WcomHeaderMap;

    enum class Digest { MD5, SHA256 };

    // The 16 raw bytes of the MD5 of the bytes.
    static StringPtr md5(const unsigned char* bytes, size_t count);
    // The raw digest of `length` bytes of a local file from `offset`, read in 1 MiB
    // positional reads into one buffer; empty (with a warning that begins with `label`)
    // when the path is not a readable regular file or ends before `length` bytes.
    static StringPtr digestFile(Digest kind, const char* label, const StringPtr& path, int64_t length, uint64_t offset);
    // True when the path is a regular file that this process can open for reading and that
    // holds `length` bytes from `offset`.
    static bool isReadableFileRange(const StringPtr& path, int64_t length, uint64_t offset);
    // The raw digest of memory.
    static StringPtr digest(Digest kind, std::string_view bytes);
    // The raw HMAC (SHA-1 or SHA-256 by `sha256`) of the data under the key; empty when it
    // cannot be computed.
    static StringPtr hmac(bool sha256, std::string_view data, std::string_view key);
    // Standard Base64 text of the bytes, '=' padded.
    static std::string base64(std::string_view bytes);
    static StringPtr toHex(std::string_view bytes, bool upper);

    // Percent-decoding: '+' gives a blank; a '%' without two hex digits gives -1 (with what
    // was decoded before it left in the buffer, terminated). The buffer holds at least
    // strlen(input) + 1 bytes. 0 for an absent or empty input.
    static int urlDecode(const char* input, char* output);
    // 0 with the output replaced by the decoded text; -1 (output untouched) on a bad escape.
    static int urlDecode(const StringPtr& input, StringPtr& output);

    // Vendor tests shared by both dialects (suffix tests need a character before the suffix).
    static bool isGoogleEndpoint(const StringPtr& endpoint);
    static bool isTavlonKvyEndpoint(const StringPtr& endpoint);
    static bool isTencentCosEndpoint(const StringPtr& endpoint);
    static bool isHuaweiObsEndpoint(const StringPtr& endpoint);
    static bool isAmazonEndpoint(const StringPtr& endpoint);

    // The value of a response header without a pair of surrounding double quotes (a new
    // string; the map is not changed), or the default when the header is absent.
    static StringPtr getHeaderStr(const HeaderMap& headers, const std::string& name, const StringPtr& defaultValue);
    // The header as a whole decimal number; 0 when absent, 0 with an error line when the
    // value is not a number from end to end.
    static int64_t getHeaderInt64(const HeaderMap& headers, const std::string& name);
    // True exactly when the header's value is "true".
    static bool getHeaderBool(const HeaderMap& headers, const std::string& name);
    // Milliseconds of an HTTP-date header; 0 when absent or unparsable.
    static int64_t getHeaderTimeStamp(const HeaderMap& headers, const std::string& name);
    // Seconds since the epoch of a UTC date text; the weekday of an HTTP date is skipped.
    // 0 and a warning when the text does not parse.
    static int64_t convertGMTtoTimeStamp(const std::string& text, const std::string& format);
    // The current time as an HTTP date.
    static StringPtr getGmtStrTime();

    // 1 (restoring) and 2 (restored) unchanged, anything else 0.
    static int kvyConvert2RestoreStatus(int state);
    // The rank of a Kvy storage class, warm to cold: Standard 0, IA 1, Archive 2,
    // ColdArchive 3, DeepColdArchive 4; -1 for any other name, an empty or an absent one.
    static int getStorageClass(const StringPtr& name);

    // Text from a peer made fit for a terminal or a log line: control characters (and DEL)
    // are written as "\xHH", so a server cannot move the cursor or forge lines.
    static std::string escapeControl(std::string_view text);

    // --- Keys and paths (WdcUtilsKeys.cpp) -------------------------------------------------
    // A path ("/dir/file") becomes a key ("dir/file"): one leading '/' goes; "/" and an
    // absent path give the empty key (the bucket root). Every result is a new string.
    static StringPtr pathToKvyPath(const StringPtr& path);
    // The non-empty '/'-separated components of a path's key, each trimmed of blanks.
    static std::shared_ptr<std::vector<StringPtr>> getComponents(const StringPtr& path);
    // A directory key: '/' appended unless present; the empty key stays empty.
    static StringPtr maybeAddTrailingSlash(const StringPtr& key);
    // True for a directory key or the root (empty or absent).
    static bool hasTrailingSlash(const StringPtr& key);
    // The S3 folder marker of a key: one trailing '/' replaced by "_$folder$".
    static StringPtr maybeAddS3FolderTrailingSlash(const StringPtr& key);
    // The path without trailing '/'s; "/" stays "/", and so does a path of slashes only.
    static StringPtr pathToLegalPath(const StringPtr& path);
    static StringPtr getParent(const StringPtr& path);
    // The last component; removes the caller's trailing '/'s in place (the string must not
    // be shared with another thread during the call).
    static StringPtr getLastSection(const StringPtr& path);
    // True when the name begins with the pattern less its last character (the wildcard).
    static bool acceptPath(const StringPtr& name, const StringPtr& pattern);
    // A new random UUID, 36 lower-case characters.
    static StringPtr getUuid();
    // Bucket and endpoint of an object URL's authority, by vendor; an authority of no known
    // vendor is the bucket as a whole with an empty endpoint.
    static void parseAuthority(const StringPtr& authority, StringPtr& bucket, StringPtr& endpoint);

    // --- XML answers of the object operations (WdcUtilsXml.cpp) ----------------------------
    using XmlNode = rapidxml::xml_node<char>;
    using XmlDocument = rapidxml::xml_document<char>;
    using SummaryList = std::vector<std::shared_ptr<WdoObjectSummary>>;
    using DeleteResultList = std::vector<std::shared_ptr<WdoObjectDeleteResult>>;

    // The text of the node's first child of that name; a new empty string when either is absent.
    static StringPtr getXmlNodeValue(XmlNode* node, const char* name);
    // The node's "IsTruncated" into `truncated`: "true" or "false" in any letter case (white
    // space around allowed); none is false. False (and `truncated` false) for any other text
    // and for a second "IsTruncated".
    static bool getTruncatedFromXml(XmlNode* node, bool& truncated);
    enum class XmlNumber { kAbsent, kNumber, kBad };
    // The node's first child of that name as a whole base-10 number within [min, max] into
    // `out`: kNumber, or kAbsent without such a child, or kBad for any other text (`out` is
    // written only for kNumber).
    static XmlNumber getXmlNumber(XmlNode* node, const char* name, int64_t& out, int64_t min = INT64_MIN,
                                  int64_t max = INT64_MAX);
    // Appends the Prefix of every CommonPrefixes child, in document order.
    static void getCommonPrefix(XmlNode* node, const std::shared_ptr<std::vector<StringPtr>>& prefixes);
    // Fills a summary from one listing entry; RestoreInfo is read whether or not the entry
    // has an Owner; an unreadable LastModified gives WdoObjectSummary::UNKNOWN_TIME. False
    // (logged "parse size failed <text>") for a Size that is not a whole number of at least 0.
    static bool parseObjectSummaryCommonElements(XmlNode* entry, const std::shared_ptr<WdoObjectSummary>& summary);
    // Appends one summary per child of that name (delete markers flagged), in document order;
    // false at the first entry that does not read (the entries before it stay appended).
    static bool getObjectListWithKey(XmlNode* node, const std::shared_ptr<SummaryList>& list, const char* entryName);
    static bool getObjectList(XmlNode* node, const std::shared_ptr<SummaryList>& list);
    // The Deleted entries of a multi-delete answer; keys percent-decoded when the request
    // asked for the url encoding type (an undecodable key stays as sent).
    static std::shared_ptr<DeleteResultList> getDeleteResult(XmlNode* node, bool urlEncoded = false);
    // The Error entries of a multi-delete answer (key, code, message), quiet or not.
    static std::shared_ptr<DeleteResultList> getDeleteErrors(XmlNode* node, bool urlEncoded = false);
    // One part per "Part" child: PartNumber (0 to 2^31-1) and Size (at least 0) whole numbers
    // when present (0 when absent), ETag unquoted. Null when any part holds another number.
    static std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>> getPartList(XmlNode* node);
    static std::shared_ptr<std::vector<std::shared_ptr<WdoObjectListPartResult>>> getUploadList(XmlNode* node);
    static std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>> getBatchCopySuccessList(XmlNode* node);
    static std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>> getBatchCopyFailedList(XmlNode* node);
    static void parseBatchCopyList(XmlNode* node,
                                   const std::shared_ptr<std::vector<std::shared_ptr<WdoBatchCopySummary>>>& list,
                                   bool success);
    // Tag pairs, percent-decoded; the first of equal keys wins; null without a node.
    static std::shared_ptr<WdoStringPairMap> getObjectTaggingList(XmlNode* node);
    // Tag pairs with their texts as the store keeps them (not decoded, so a text that does
    // not percent-decode is there too); the first of equal keys wins; null without a node.
    static std::shared_ptr<WdoStringPairMap> getObjectTaggingAsStored(XmlNode* node);
    static void getBucketLoggingStatus(XmlNode* node, StringPtr& targetBucket, StringPtr& targetPrefix);
    static std::shared_ptr<WdoBucketInventoryConfiguration> getInventoryConfiguration(XmlNode* node);
    // The requested objects a multi-delete did not delete, in the requested order: those
    // named by an Error entry, and, when the answer lists what it deleted (not quiet), those
    // it does not list. Keys compare byte for byte; the inputs are not changed.
    static std::shared_ptr<SummaryList> getFailedDeleteResult(const std::shared_ptr<SummaryList>& requested,
                                                              const std::shared_ptr<DeleteResultList>& results,
                                                              const std::shared_ptr<DeleteResultList>& errors,
                                                              bool quiet);

    // --- XML request bodies (WdcUtilsXml.cpp) ----------------------------------------------
    // The document printed without any white space; an empty string without a document.
    static StringPtr newXmlBuff(XmlDocument* document);
    // <Delete><Quiet>..</Quiet><Object><Key>..</Key>[<VersionId>..</VersionId>]</Object>..
    // </Delete>; 4120 "delete multiple object is null" and no body for an absent entry.
    static StringPtr buildDeleteMultipleObjectsXml(const std::shared_ptr<WdoHandleCtx>& ctx,
                                                   const std::shared_ptr<SummaryList>& objects, bool withVersionIds,
                                                   const char* quiet);
    // <CompleteMultipartUpload><Part><PartNumber>..</PartNumber><ETag>..</ETag></Part>..;
    // 4120 "mpu object is null" and no body for an absent entry.
    static StringPtr buildMultipartsObjectsXml(
        const std::shared_ptr<WdoHandleCtx>& ctx,
        const std::shared_ptr<std::vector<std::shared_ptr<WdoObjectPartInfo>>>& parts);
    static StringPtr buildPutObjectTaggingXml(const std::shared_ptr<WdoStringPairMap>& tags);
    static StringPtr buildBucketConfiguartionXml(const StringPtr& storageClass, const StringPtr& dataRedundancyType);
    static StringPtr buildPutBucketInventoryXml(const std::shared_ptr<WdoBucketInventoryConfiguration>& config);
};

// Ascending byte-wise order of keys, for sorting listings and delete results.
bool compareWdoObjectSummaryByKey(std::shared_ptr<WdoObjectSummary>& a, std::shared_ptr<WdoObjectSummary>& b);
bool compareObjectDeleteResultByKey(std::shared_ptr<WdoObjectDeleteResult>& a,
                                    std::shared_ptr<WdoObjectDeleteResult>& b);
