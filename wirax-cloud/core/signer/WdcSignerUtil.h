#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wirax-store/core/http/WdoHttpRequest.h"

class WdcObjectHttpRequest;
class WdoAuthCredentials;

// Pieces the four object signers share: the lower-cased form of
// a header name, the credentials' id and secret as texts, and the "Signed Str" log line
// with the security token masked. Stateless; any thread.
class WdcSignerUtil {
public:
    static std::string lower(const std::string& name);
    // ASCII letters lowered in place as the "C" locale lowers them, eight bytes at a time.
    static void lowerAsciiInPlace(char* text, size_t size);
    // The same lowering of `size` bytes from `from` written at `to`: the same place, or places
    // that do not overlap.
    static void copyLowerAscii(char* to, const char* from, size_t size);
    // The first eight bytes of the text as a big-endian number, zero-padded: two texts whose
    // numbers differ sort as the numbers do (a byte the shorter lacks counts as a zero, below
    // any byte but a zero, and a zero there leaves the numbers equal). A sort's quick key.
    static uint64_t orderKey(const char* text, size_t size);
    // Sorts the records by `before`, in place, by insertion: a request signs a handful of
    // headers, too few for a general sort to pay for itself.
    template <typename Record, typename Before>
    static void sortFew(std::vector<Record>& records, Before before) {
        for (size_t i = 1; i < records.size(); ++i) {
            const Record moving = records[i];
            size_t j = i;
            for (; j > 0 && before(moving, records[j - 1]); --j) records[j] = records[j - 1];
            records[j] = moving;
        }
    }
    // The value a V1 or V2 signature signs for a header value: the value itself, or nothing
    // for a value of blanks alone, which every receiver reads as empty (and which goes out as
    // an empty value).
    static std::string_view v1SignedValue(std::string_view value) {
        return value.find_first_not_of(" \t") == std::string_view::npos ? std::string_view() : value;
    }
    // When `name` is exactly Content-MD5, Content-Type or Date, its signed value goes into
    // fixed[0], fixed[1] or fixed[2]: the three lines a V1 or V2 string to sign starts with.
    static void takeV1FixedField(const std::string& name, const std::string& value, std::string_view* fixed);
    // Empty texts when the request has no credentials.
    static std::string accessKeyId(const WdcObjectHttpRequest& request);
    static std::string accessKeySecret(const WdcObjectHttpRequest& request);
    // The string to sign as a log line may show it: the security token masked.
    static std::string loggable(const WdcObjectHttpRequest& request, const std::string& stringToSign);
    // The value without leading and trailing white space; the same pointer when there is
    // none, otherwise a new string set as the request's header, so that the request sends
    // what was signed without writing a string that other requests may share.
    static std::shared_ptr<std::string> trimHeader(WdoHttpRequest& request, const std::string& name,
                                                   const std::shared_ptr<std::string>& value);

    // What setHeader does (the value set for the name, replacing an earlier one), without a
    // copy of a shared name or value; a name that already holds this very value is left alone.
    static void putHeader(WdoHttpRequest& request, const std::string& name, const std::shared_ptr<std::string>& value) {
        auto& slot = request.getHeaders()[name];
        if (slot != value) slot = value;
    }
    static void putHeader(WdoHttpRequest& request, const std::string& name, std::shared_ptr<std::string>&& value) {
        request.getHeaders()[name] = std::move(value);
    }

    // The canonical header lines of a V4 signature appended to `block`, one per lower-cased
    // name in sorted order, joined with '\n': the request's headers that `signs` takes (it
    // is given the lower-cased name and the name as set), and a "host" header of value `host`
    // when one is given. A line is "name:" and the name's values, each trimmed (trimHeader)
    // and sorted, joined with ',' leaving the empty ones out; trailing white space is dropped
    // and runs of spaces are folded into one. With `list`, the names are also appended to it, joined with ';'.
    // The work is done in the calling thread's scratch memory: a signature allocates none.
    using V4HeaderFilter = bool (*)(std::string_view lower, const std::string& name);
    static void appendV4CanonicalHeaders(WdoHttpRequest& request, V4HeaderFilter signs, const std::string* host,
                                         std::string& block, std::string* list);
    // "name:value\n" for every header whose exact name begins with "x-kvy-", by name, appended
    // to out (the Kvy V1 canonical headers); the names are gathered in the thread's scratch
    // list, not copied.
    static void appendKvyV1Headers(std::string& out, const WdoHttpRequest::HeaderMap& headers);
    // "<Content-MD5>\n<Content-Type>\n<Date>\n" (the values of those exact names, empty when
    // absent) and then the Kvy V1 canonical headers, gathered in one pass over the headers:
    // the part of a V1 string to sign between the verb's line and the resource.
    static void appendKvyV1Fields(std::string& out, const WdoHttpRequest::HeaderMap& headers);
    // "<scheme> <id>:<Base64 of HMAC-SHA1(secret, toSign)>", the Authorization of the V1 and V2
    // signatures; a failed MAC signs with an empty signature.
    static std::string hmacSha1Authorization(std::string_view scheme,
                                             const std::shared_ptr<WdoAuthCredentials>& credentials,
                                             std::string_view toSign);
    // The same Authorization appended to out.
    static void appendHmacSha1Authorization(std::string& out, std::string_view scheme,
                                            const std::shared_ptr<WdoAuthCredentials>& credentials,
                                            std::string_view toSign);
    // Appends "<day>/<region>/<service>/<terminal>" (the V4 credential scope) to out and
    // returns it as a view into out.
    static std::string_view appendV4Scope(std::string& out, std::string_view day,
                                          const std::shared_ptr<std::string>& region,
                                          const std::shared_ptr<std::string>& service, std::string_view terminal);
    // "<algorithm>\n<stamp>\n<scope>\n<hex SHA-256 of canonical>", the V4 string to sign; a
    // failed digest leaves the hash empty.
    static std::shared_ptr<std::string> v4StringToSign(std::string_view algorithm, std::string_view stamp,
                                                       std::string_view scope, std::string_view canonical);
    // The V4 time stamp of a time ("yyyymmddThhmmssZ"), as the dialects' formatISO8601Time
    // writes it. A thread signs many requests in one second, so the UTC stamp is formatted
    // once per second on each thread and the view is of the thread's copy, valid until the
    // thread's next call; a local stamp (it depends on the time zone too) is written into text.
    static std::string_view v4Stamp(int64_t time, bool local, char (&text)[32]);
    // The bytes as lower-case hex at `to`, which has room for two characters per byte.
    static void writeHex(char* to, const unsigned char* bytes, size_t count);
    // The bytes as lower-case hex, or as Base64, appended to out.
    static void appendHex(std::string& out, const unsigned char* bytes, size_t count);
    static void appendBase64(std::string& out, const unsigned char* bytes, size_t count);
};
