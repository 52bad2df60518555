#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The object-layer helpers that both dialects share: the MD5 and file digests, percent
// decoding, the vendor tests of endpoints, typed response-header reads and date
// conversion, restore states and storage-class ranks, and the escaping of server text
// before it reaches a terminal. The dialect twins WdcKvyUtils and WdcS3Utils build on
// these. All static and stateless; any thread.
class WdcUtils {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using HeaderMap = std::unordered_map<std::string, StringPtr>;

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
};
