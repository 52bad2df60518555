/*
 * Stateless building blocks for the wide-table client: random ids, time text, trimming and number
 * parsing, URL and Base64 coding, endpoint parsing, MD5 and HMAC-SHA1 digests, and printable names
 * for enum values. The methods with an output pointer do the work, and the forms that return a
 * string wrap them; a null pointer makes the call do nothing, or return false in the Base64 pair.
 * Failures surface in three ways: QBXClientException from the random source, the digests and
 * integer parsing, false from Base64, and an empty list from endpoint parsing. Calls need no
 * order, and the only state kept between them is the OpenSSL algorithms, held per process, and the
 * digest contexts, held per thread.
 */
#include "wirax-cloud/core/qbx/coreimpl/qbx_helper.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

namespace {

// Tabs are not in the set, so trimming leaves them in place.
bool IsTrimmed(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The prefix brings the opening parenthesis and this adds the closing one: "UNKNOWN_TAG(" with 11
// gives "UNKNOWN_TAG(11)".
std::string Fallback(const char* prefix, const std::string& number) { return prefix + number + ")"; }

// A linear search over the short list given by the caller. A number not listed still shows in the
// text, so 9 becomes "UNKNOWN_TYPE(9)" instead of an error.
std::string EnumName(uint32_t value, std::initializer_list<std::pair<uint32_t, const char*>> names) {
    for (const auto& [number, name] : names) {
        if (number == value) {
            return name;
        }
    }
    return Fallback("UNKNOWN_TYPE(", std::to_string(value));
}

bool IsBase64Letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A host name or address: no path, query, user info, white space or control bytes.
bool IsHostText(const std::string& host) {
    // Reading bytes as unsigned matters: bytes from 0x80 up would be negative in a signed char and
    // fall under the 0x20 test. A colon needs no test here, because ParseEndpoint has already
    // split on it.
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
            return false;
        }
    }
    return !host.empty();
}

// Accepts decimal digits with a value from 1 to 65535. Leading zeros pass within the five
// characters, so "00080" counts as 80, while "0" and "65536" are refused.
bool IsPortText(const std::string& port) {
    // Five digits cap the value at 99999, so the sum below cannot overflow.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

// Sixteen random bytes become 32 lowercase hex digits with four dashes, 36 characters in groups of
// 8-4-4-4-12. Throws when the random source fails, so an id is never built from unfilled bytes.
std::string QBXHelper::UUIDString() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        throw QBXClientException("Random source failed.");
    }
    // Six bits are fixed and the other 122 stay random. For example 0xAB in byte 6 becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        // The dash goes in before bytes 4, 6, 8 and 10, which is after 8, 12, 16 and 20 hex
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string QBXHelper::ISO8601TimeString() { return ISO8601TimeString(std::chrono::system_clock::now()); }

std::string QBXHelper::ISO8601TimeString(std::chrono::system_clock::time_point when) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    int64_t seconds = micros / 1000000;
    int64_t fraction = micros % 1000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. One
    // microsecond before the epoch gives 0 seconds and -1; this turns it into -1 seconds and
    // 999999, which prints as 23:59:59.999999 of the day before.
    if (fraction < 0) {
        fraction += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char head[64];
    const size_t length = std::strftime(head, sizeof(head), "%Y-%m-%dT%H:%M:%S.", &parts);
    char tail[16];
    // Zero padding to six digits keeps the fraction's place value: 42 microseconds print as
    // ".000042".
    std::snprintf(tail, sizeof(tail), "%06dZ", static_cast<int>(fraction));
    return std::string(head, length) + tail;
}

// Counts whole seconds since the epoch; no time zone offset is applied.
int64_t QBXHelper::LocalTimeInSecond() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads a date in the HTTP header form, such as "Thu, 01 Jan 1970 00:01:00 GMT", which gives 60.
// The result is epoch seconds, and -1 when the text does not match.
int64_t QBXHelper::UTCString2LocalTime(const std::string& text) {
    std::tm parts{};
    if (strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts) == nullptr) {
        return -1;
    }
    // timegm reads the fields as UTC; mktime would shift the result by the process's time zone.
    return static_cast<int64_t>(timegm(&parts));
}

void QBXHelper::StringTrim(std::string* text) {
    if (text == nullptr) {
        return;
    }
    // The end is cut first and then bounds the search for the beginning, so text made only of
    // blanks ends with both at 0 and becomes empty.
    size_t end = text->size();
    while (end > 0 && IsTrimmed((*text)[end - 1])) {
        --end;
    }
    size_t begin = 0;
    while (begin < end && IsTrimmed((*text)[begin])) {
        ++begin;
    }
    *text = text->substr(begin, end - begin);
}

std::string QBXHelper::StringTrim(const std::string& text) {
    std::string copy = text;
    StringTrim(&copy);
    return copy;
}

// Digits above 9 come out in upper case, and a value outside 0 to 15 gives a NUL character.
char QBXHelper::Dec2HexChar(short n) {
    if (n >= 0 && n <= 9) {
        return static_cast<char>('0' + n);
    }
    if (n >= 10 && n <= 15) {
        return static_cast<char>('A' + n - 10);
    }
    return '\0';
}

// Takes either letter case; -1 marks a character that is not a hex digit.
short QBXHelper::HexChar2Dec(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<short>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<short>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<short>(c - 'A' + 10);
    }
    return -1;
}

// The whole text must be one decimal integer within 64 bits. "+5" gives 5, while an empty text,
// "+", "+-5", " 5" and "5x" throw.
int64_t QBXHelper::StringToInt64(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign but no plus sign.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') {
        ++first;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // The error code covers missing digits and overflow; the end test catches text left over after
    // a valid number.
    if (error != std::errc() || end != last) {
        throw QBXClientException("Invalid integer.");
    }
    return value;
}

std::string QBXHelper::Int64ToString(int64_t n) { return std::to_string(n); }

std::string QBXHelper::BoolToString(bool b) { return b ? "true" : "false"; }

bool QBXHelper::StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void QBXHelper::StringToLower(const std::string& text, std::string* output) {
    if (output == nullptr) {
        return;
    }
    std::string lowered(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, hence the cast through
        // unsigned char.
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    *output = std::move(lowered);
}

std::string QBXHelper::StringToLower(const std::string& text) {
    std::string out;
    StringToLower(text, &out);
    return out;
}

// Decoded text is appended to what the output already holds, unlike EncodeURL, which clears it
// first. A "+" stays a plus and does not become a space.
void QBXHelper::DecodeURL(const std::string& text, std::string* output) {
    if (output == nullptr) {
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two characters after it is kept as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            // "%41" gives 16 * 4 + 1 = 65, the letter A. The index then moves past both digits,
            // and the loop's own step passes the percent sign.
            const int value = 16 * HexChar2Dec(text[i + 1]) + HexChar2Dec(text[i + 2]);
            output->push_back(static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
            i += 2;
        } else {
            output->push_back(text[i]);
        }
    }
}

std::string QBXHelper::DecodeURL(const std::string& text) {
    std::string out;
    DecodeURL(text, &out);
    return out;
}

// Letters, digits, "." and "/" stay; each other byte becomes "%" and two upper-case hex digits, so
// "a b" gives "a%20b", and "-" and "_" are escaped too. The output must be a different string from
// the text, because it is cleared before the text is read.
void QBXHelper::EncodeURL(const std::string& text, std::string* output) {
    if (output == nullptr) {
        return;
    }
    output->clear();
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '/') {
            output->push_back(static_cast<char>(c));
        } else {
            output->push_back('%');
            output->push_back(Dec2HexChar(static_cast<short>(c >> 4)));
            output->push_back(Dec2HexChar(static_cast<short>(c & 0x0F)));
        }
    }
}

std::string QBXHelper::EncodeURL(const std::string& text) {
    std::string out;
    EncodeURL(text, &out);
    return out;
}

// Empty pieces at the front and in the middle are kept, but a separator at the very end adds none:
// "a::b:" split on ":" gives "a", "" and "b". Empty text or an empty separator gives the text back
// as the single piece.
void QBXHelper::StringSplit(const std::string& text, const std::string& separator, std::vector<std::string>* output) {
    if (output == nullptr) {
        return;
    }
    output->clear();
    if (text.empty() || separator.empty()) {
        output->push_back(text);
        return;
    }
    size_t position = 0;
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, position)) {
        output->push_back(text.substr(position, found - position));
        position = found + separator.size();
    }
    if (position < text.size()) {
        output->push_back(text.substr(position));
    }
}

// Fills the output with scheme, host and port in that order, or leaves it empty when the endpoint
// is refused. It does not throw, so callers must check for an empty list.
void QBXHelper::ParseEndpoint(const std::string& endpoint, std::vector<std::string>* output) {
    if (output == nullptr) {
        return;
    }
    output->clear();
    std::string text = endpoint;
    // Just one closing slash is dropped; a second one stays in the host or port and fails the
    // checks below.
    if (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    std::vector<std::string> pieces;
    StringSplit(text, "://", &pieces);
    std::string scheme;
    std::string remainder;
    // Without "://" the scheme defaults to http. A given scheme must be exactly "http" or "https"
    // in lower case.
    if (pieces.size() == 1) {
        scheme = "http";
        remainder = pieces[0];
    } else if (pieces.size() == 2 && (pieces[0] == "http" || pieces[0] == "https")) {
        scheme = pieces[0];
        remainder = pieces[1];
    } else {
        return;
    }
    // The split clears the list first, so the scheme pieces do not mix with host and port. Host
    // text holding several colons, such as a bare IPv6 address, does not come through as host and
    // port.
    StringSplit(remainder, ":", &pieces);
    std::string host;
    std::string port;
    if (pieces.size() == 1) {
        host = pieces[0];
        // The default port follows the scheme, so this has to run after the scheme is settled.
        port = scheme == "https" ? "443" : "80";
    } else if (pieces.size() == 2) {
        host = pieces[0];
        port = pieces[1];
    } else {
        return;
    }
    if (!IsHostText(host) || !IsPortText(port)) {
        return;
    }
    *output = {scheme, host, port};
}

namespace {

// The algorithms are fetched once per process and the contexts made once per thread: a
// fetch per call costs more than digesting a small body.
const EVP_MD* Md5Algorithm() {
    // Initialization of a local static runs once even when threads race for it. A null from a
    // failed fetch is kept as well, so users of the pointer test it. It belongs to the process and
    // must not be freed by callers.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md5;
}

EVP_MAC* HmacAlgorithm() {
    static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return hmac;
}

EVP_MD_CTX* ThreadDigestContext() {
    // The context is freed when its thread ends. Callers borrow it and must neither free it nor
    // pass it to another thread.
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return context.get();
}

EVP_MAC_CTX* ThreadMacContext() {
    // EVP_MAC_CTX_new needs a real algorithm, so a failed fetch has to be caught before the
    // thread's context is made.
    if (HmacAlgorithm() == nullptr) return nullptr;
    thread_local std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(EVP_MAC_CTX_new(HmacAlgorithm()),
                                                                                   &EVP_MAC_CTX_free);
    return context.get();
}

}  // namespace

// The output is the 16 raw digest bytes, not hex text.
void QBXHelper::MD5String(const std::string& data, std::string* output) {
    if (output == nullptr) {
        return;
    }
    EVP_MD_CTX* context = ThreadDigestContext();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The init call resets the reused context, so nothing from an earlier digest on this thread,
    // even one that stopped halfway, enters this one.
    if (context == nullptr || Md5Algorithm() == nullptr || EVP_DigestInit_ex(context, Md5Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context, data.data(), data.size()) != 1 || EVP_DigestFinal_ex(context, digest, &length) != 1) {
        throw QBXClientException("MD5 failed.");
    }
    output->assign(reinterpret_cast<const char*>(digest), length);
}

// The output is the 20 raw bytes of the code, which need Base64Encode before they can travel as
// text.
void QBXHelper::HmacSha1(const std::string& key, const std::string& data, std::string* output) {
    if (output == nullptr) {
        return;
    }
    if (key.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw QBXClientException("HMAC-SHA1 failed.");
    }
    EVP_MAC_CTX* context = ThreadMacContext();
    // OpenSSL's parameter builder takes a non-const char pointer, so the name sits in a local
    // array. The length 0 makes it measure the string itself.
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    // An empty key is a valid HMAC key; pass a non-null pointer for it.
    static const unsigned char kNoKey = 0;
    const auto* keyBytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (context == nullptr || EVP_MAC_init(context, keyBytes, key.size(), params) != 1 ||
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        EVP_MAC_final(context, mac, &length, sizeof(mac)) != 1) {
        throw QBXClientException("HMAC-SHA1 failed.");
    }
    output->assign(reinterpret_cast<const char*>(mac), length);
}

bool QBXHelper::Base64Encode(const std::string& data, std::string* output) {
    if (output == nullptr) {
        return false;
    }
    // EVP_EncodeBlock takes an int length and writes no line breaks.
    if (data.size() > static_cast<size_t>(std::numeric_limits<int>::max()) / 4 * 3 - 3) {
        // The limit keeps the encoded length, a third larger than the input, within an int.
        return false;
    }
    // Every started group of three bytes takes four characters, plus one for the NUL that
    // EVP_EncodeBlock writes. Four bytes need (4 + 2) / 3 * 4 + 1 = 9, of which the resize below
    // keeps 8.
    std::string text((data.size() + 2) / 3 * 4 + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (written < 0) {
        return false;
    }
    text.resize(static_cast<size_t>(written));
    *output = std::move(text);
    return true;
}

// Strict decoding: line breaks, blanks and missing padding are refused. The output is replaced
// only on success.
bool QBXHelper::Base64Decode(const std::string& text, std::string* output) {
    if (output == nullptr || text.size() % 4 != 0) {
        return false;
    }
    // Padding only at the end, at most two characters; everything else from the alphabet.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    // A third "=" lands in this range and fails, so "====" is refused. The check also matters
    // because EVP_DecodeBlock itself skips blanks at the ends.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!IsBase64Letter(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    const size_t decodedSize = text.size() / 4 * 3 - padding;
    if (decodedSize > kMaxBase64DecodedSize) {
        return false;
    }
    // EVP_DecodeBlock writes three bytes for each four characters and counts padding as zero
    // bytes. "TQ==" therefore yields 3 bytes, and the resize to 3 - 2 = 1 leaves just "M".
    std::string bytes(text.size() / 4 * 3, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0 || static_cast<size_t>(written) != bytes.size()) {
        return false;
    }
    bytes.resize(decodedSize);
    *output = std::move(bytes);
    return true;
}

std::string QBXHelper::TagTypeToString(int tag) {
    static constexpr const char* kNames[] = {"TAG_ROW_PK",         "TAG_ROW_DATA",          "TAG_CELL",
                                             "TAG_CELL_NAME",      "TAG_CELL_VALUE",        "TAG_CELL_TYPE",
                                             "TAG_CELL_TIMESTAMP", "TAG_DELETE_ROW_MARKER", "TAG_ROW_CHECKSUM",
                                             "TAG_CELL_CHECKSUM"};
    // Tags count from 1 and the array from 0, so tag 1 reads the first entry; the range must
    // follow the array's length when a name is added.
    if (tag >= 1 && tag <= 10) {
        return kNames[tag - 1];
    }
    return Fallback("UNKNOWN_TAG(", std::to_string(tag));
}

std::string QBXHelper::VariantTypeToString(int type) {
    switch (type) {
        case 0:
            return "VT_INTEGER";
        case 1:
            return "VT_DOUBLE";
        case 2:
            return "VT_BOOLEAN";
        case 3:
            return "VT_STRING";
        case 6:
            return "VT_NULL";
        case 7:
            return "VT_BLOB";
        case 9:
            return "VT_INF_MIN";
        case 10:
            return "VT_INF_MAX";
        // Numbers between the listed ones, such as 4, 5 and 8, also end here and keep their number
        // in the text.
        default:
            return Fallback("UNKNOWN_TYPE(", std::to_string(type));
    }
}

std::string QBXHelper::PrimaryKeyTypeToString(PrimaryKeyType type) {
    // The numbers must match the enum's values; a new enumerator without an entry here prints as
    // UNKNOWN_TYPE with its number.
    return EnumName(static_cast<uint32_t>(type), {{1, "PKT_INTEGER"}, {2, "PKT_STRING"}, {3, "PKT_BINARY"}});
}

std::string QBXHelper::ColumnTypeToString(ColumnType type) {
    return EnumName(static_cast<uint32_t>(type),
                    {{0, "CT_STRING"}, {1, "CT_INTEGER"}, {2, "CT_BINARY"}, {3, "CT_BOOLEAN"}, {4, "CT_DOUBLE"}});
}

std::string QBXHelper::DirectionToString(RangeRowQueryCriteria::Direction direction) {
    return EnumName(static_cast<uint32_t>(direction), {{0, "FORWARD"}, {1, "BACKWARD"}});
}

std::string QBXHelper::ColumnConditionTypeToString(ColumnConditionType type) {
    return EnumName(static_cast<uint32_t>(type), {{1, "SINGLE_COLUMN_CONDITION"}, {2, "COMPOSITE_COLUMN_CONDITION"}});
}

std::string QBXHelper::LogicOperatorToString(CompositeColumnCondition::LogicOperator logicOperator) {
    return EnumName(static_cast<uint32_t>(logicOperator), {{1, "NOT"}, {2, "AND"}, {3, "OR"}});
}

std::string QBXHelper::CompareOperatorToString(SingleColumnCondition::CompareOperator compareOperator) {
    return EnumName(static_cast<uint32_t>(compareOperator), {{1, "EQUAL"},
                                                             {2, "NOT_EQUAL"},
                                                             {3, "GREATER_THAN"},
                                                             {4, "GREATER_EQUAL"},
                                                             {5, "LESS_THAN"},
                                                             {6, "LESS_EQUAL"}});
}

}  // namespace tavlon::lorvane
