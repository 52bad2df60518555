#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Hashes a shared-string key by its text; the key must not be null.
struct WdoStringPtrKeyHash {
    size_t operator()(const std::shared_ptr<std::string>& key) const { return std::hash<std::string>()(*key); }
};

// Two shared-string keys are equal when their texts are equal byte for byte; keys must not be null.
struct WdoStringPtrKeyEqual {
    bool operator()(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) const {
        return *a == *b;
    }
};

// Tag pairs, request parameters and copy maps travel in this map.
using WdoStringPairMap = std::unordered_map<std::shared_ptr<std::string>, std::shared_ptr<std::string>,
                                            WdoStringPtrKeyHash, WdoStringPtrKeyEqual>;

// Static string operations shared by every layer. Text travels as shared strings that may
// be null; each operation states how it treats null, empty and blank texts, once for all
// callers. Everything here is re-entrant and never throws on bad text.
class WdoStrUtil {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using StringList = std::vector<StringPtr>;

    WdoStrUtil() = delete;

    // Making strings. Every result is a new string.
    static StringPtr toPtr(int64_t value);
    static StringPtr toPtr(int32_t value);
    static StringPtr toPtr(const char* text);                      // null gives ""
    static StringPtr toPtr(const StringPtr& text);                 // a copy, never the argument; null gives ""
    static std::string toStrAllowingEmtpy(const StringPtr& text);  // null gives ""
    // 18 bytes of 0x7F, appended to a prefix to close a key range over everything below it.
    static const std::string* getEndKeyTail();

    // Comparisons and searches.
    static bool equals(const StringPtr& a, const StringPtr& b);  // two nulls are equal
    static bool equalsIgnoreCase(const std::string& a, const std::string& b);
    static bool equalsIgnoreCase(const StringPtr& a, const StringPtr& b);
    // Compares the text up to its first NUL with the C string; null equals only null.
    static bool equalsIgnoreCase(const StringPtr& a, const char* b);
    static bool startsWith(const char* text, const char* prefix);
    static bool endsWith(const char* text, const char* suffix);
    static bool binaryEndsWith(const char* data, int dataLen, const char* suffix, int suffixLen);
    static bool contains(const char* text, const char* needle);
    static bool contains(const std::string& text, const std::string& needle);
    // True only when the text ends with the suffix and is strictly longer than it.
    static bool isEndWith(const std::string& text, const std::string& suffix);
    static StringList::iterator findFromList(std::shared_ptr<StringList>& list, const std::string& text);

    // Parsing: false on bad text; the out-parameter is left unchanged unless a row says otherwise.
    // Base 10 with one optional sign; white space around the number is allowed, anything else
    // after it ("12abc", "1e3") makes the text no number.
    static bool stoi(const StringPtr& text, int32_t& out);
    static bool stoll(const StringPtr& text, int64_t& out);
    // The whole text must be a finite number; on a trailing rest the parsed value is still stored.
    static bool strToDouble(const StringPtr& text, double& out);
    static bool strToBool(const StringPtr& text, bool& out);  // true/false in any case, or 1/0

    // Building and trimming.
    static StringPtr concat(const StringPtr& a, const char* b);
    static StringPtr concat(const StringPtr& a, const StringPtr& b);
    static StringPtr concat(const char* a, const StringPtr& b);
    // Appends in place: the caller's string object changes. Not for strings other threads hold.
    static StringPtr append(const StringPtr& a, const StringPtr& b);
    // The first n bytes and "..." when the text is longer; otherwise the argument itself.
    static StringPtr subStr(const StringPtr& text, unsigned n);
    static StringPtr subStrWithoutTail(const StringPtr& text, unsigned n);
    static StringPtr joinStrings(const StringList& list, const char* separator);
    static void ltrim(const StringPtr& text);  // white space, in place; text must not be null
    // Strips ' ' only; a text made only of blanks comes back unchanged.
    static StringPtr toTrim(const std::string& text);
    // True when the length changed; every non-overlapping occurrence is replaced.
    static bool replaceAll(std::string& text, const char* pattern, const char* replacement);
    // 0 on success; -1, -2, -3 for a null buffer, a negative size, a null source; otherwise
    // the size the buffer would need (result length + 1), with the buffer untouched.
    static int replace(char* buffer, int bufferSize, const char* source, const char* pattern, const char* replacement);

    // Splitting: pieces are trimmed with toTrim; a separator at the very end adds no piece.
    // The vector is appended to, not cleared. The separator must not be null.
    static void splitString(const std::string& text, const char* separator, StringList& out);
    static std::shared_ptr<StringList> splitString(const std::string& text, const char* separator);
    // At most limit - 1 cuts; the remainder, separators included, is the last piece.
    static void splitString(const std::string& text, const char* separator, int limit, StringList& out);
    static void splitStringWithEmptyString(const std::string& text, const char* separator, StringList& out);
    static std::shared_ptr<StringList> asStringsPtr(std::initializer_list<StringPtr> items);
    // Key, value, key, value ...; a repeated key keeps its first value.
    static std::shared_ptr<WdoStringPairMap> asStringPairMapPtr(std::initializer_list<StringPtr> items);
};
