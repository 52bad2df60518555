#include "wirax-store/core/WdoStrUtil.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool wdoStrIsBlank(unsigned char c) { return c == ' '; }

bool wdoStrIsWhiteSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

unsigned char wdoStrLowerC(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The shared core of the three split forms. keepEmpty keeps pieces that are empty after
// trimming; cuts < 0 means unlimited, otherwise the number of separators still to cut after
// the first one.
void wdoStrSplitInto(const std::string& text, const char* separator, bool keepEmpty, int cuts,
                     WdoStrUtil::StringList& out) {
    auto add = [&](const std::string& piece) {
        auto trimmed = WdoStrUtil::toTrim(piece);
        if (keepEmpty || !trimmed->empty()) {
            out.push_back(std::move(trimmed));
        }
    };
    const std::string sep = separator ? separator : "";
    if (!text.empty()) {
        size_t pos = 0;
        size_t found = sep.empty() ? std::string::npos : text.find(sep, pos);
        while (found != std::string::npos) {
            add(text.substr(pos, found - pos));
            pos = found + sep.size();
            found = text.find(sep, pos);
            if (found != std::string::npos && cuts >= 0) {
                if (cuts == 0) {
                    break;  // the remainder, separators included, is the last piece
                }
                --cuts;
            }
        }
        if (pos < text.size()) {
            add(text.substr(pos));
        }
    }
    out.shrink_to_fit();
}

bool wdoStrParseLongLong(const std::shared_ptr<std::string>& text, long long& value) {
    if (!text || text->empty()) {
        return false;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    // The whole text is the number: "12abc" or "1e3" is no number, and "" after the
    // digits is the only end (white space around them aside).
    while (wdoStrIsWhiteSpace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (end != begin + text->size()) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

WdoStrUtil::StringPtr WdoStrUtil::toPtr(int64_t value) { return std::make_shared<std::string>(std::to_string(value)); }

WdoStrUtil::StringPtr WdoStrUtil::toPtr(int32_t value) { return std::make_shared<std::string>(std::to_string(value)); }

WdoStrUtil::StringPtr WdoStrUtil::toPtr(const char* text) { return std::make_shared<std::string>(text ? text : ""); }

WdoStrUtil::StringPtr WdoStrUtil::toPtr(const StringPtr& text) {
    return text ? std::make_shared<std::string>(*text) : std::make_shared<std::string>();
}

std::string WdoStrUtil::toStrAllowingEmtpy(const StringPtr& text) { return text ? *text : std::string(); }

const std::string* WdoStrUtil::getEndKeyTail() {
    static std::atomic<const std::string*> tail{nullptr};
    const std::string* current = tail.load(std::memory_order_acquire);
    if (current) {
        return current;
    }
    auto* built = new std::string(18, '\x7f');  // kept until the process ends
    const std::string* expected = nullptr;
    if (tail.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
        return built;
    }
    delete built;
    return expected;
}

bool WdoStrUtil::equals(const StringPtr& a, const StringPtr& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

bool WdoStrUtil::equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (wdoStrLowerC(static_cast<unsigned char>(a[i])) != wdoStrLowerC(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool WdoStrUtil::equalsIgnoreCase(const StringPtr& a, const StringPtr& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return equalsIgnoreCase(*a, *b);
}

bool WdoStrUtil::equalsIgnoreCase(const StringPtr& a, const char* b) {
    if (!a || !b) {
        return !a && !b;
    }
    const char* p = a->c_str();
    while (*p && *b) {
        if (std::toupper(static_cast<unsigned char>(*p)) != std::toupper(static_cast<unsigned char>(*b))) {
            return false;
        }
        ++p;
        ++b;
    }
    return *p == '\0' && *b == '\0';
}

bool WdoStrUtil::startsWith(const char* text, const char* prefix) {
    if (!text || !prefix) {
        return false;
    }
    const size_t n = std::strlen(prefix);
    return std::strncmp(text, prefix, n) == 0;
}

bool WdoStrUtil::endsWith(const char* text, const char* suffix) {
    if (!text || !suffix) {
        return false;
    }
    const size_t textLen = std::strlen(text);
    const size_t suffixLen = std::strlen(suffix);
    return suffixLen <= textLen && std::memcmp(text + textLen - suffixLen, suffix, suffixLen) == 0;
}

bool WdoStrUtil::binaryEndsWith(const char* data, int dataLen, const char* suffix, int suffixLen) {
    if (!data || !suffix || suffixLen < 0 || dataLen < suffixLen) {
        return false;
    }
    return std::memcmp(data + (dataLen - suffixLen), suffix, static_cast<size_t>(suffixLen)) == 0;
}

bool WdoStrUtil::contains(const char* text, const char* needle) {
    if (!text || !needle) {
        return false;
    }
    return std::strstr(text, needle) != nullptr;
}

bool WdoStrUtil::contains(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
}

bool WdoStrUtil::isEndWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

WdoStrUtil::StringList::iterator WdoStrUtil::findFromList(std::shared_ptr<StringList>& list, const std::string& text) {
    auto it = list->begin();
    for (; it != list->end(); ++it) {
        if (**it == text) {
            break;
        }
    }
    return it;
}

bool WdoStrUtil::stoi(const StringPtr& text, int32_t& out) {
    long long value = 0;
    if (!wdoStrParseLongLong(text, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool WdoStrUtil::stoll(const StringPtr& text, int64_t& out) {
    long long value = 0;
    if (!wdoStrParseLongLong(text, value)) {
        return false;
    }
    out = static_cast<int64_t>(value);
    return true;
}

bool WdoStrUtil::strToDouble(const StringPtr& text, double& out) {
    if (!text || text->empty()) {
        return false;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        return false;
    }
    out = value;
    if (errno == ERANGE || end != begin + text->size()) {
        return false;
    }
    // Any finite number counts, zero and negatives included; NaN and the infinities do not.
    return std::isfinite(value);
}

bool WdoStrUtil::strToBool(const StringPtr& text, bool& out) {
    if (!text || text->empty()) {
        return false;
    }
    if (equalsIgnoreCase(*text, "true") || *text == "1") {
        out = true;
        return true;
    }
    if (equalsIgnoreCase(*text, "false") || *text == "0") {
        out = false;
        return true;
    }
    return false;
}

WdoStrUtil::StringPtr WdoStrUtil::concat(const StringPtr& a, const char* b) {
    auto result = std::make_shared<std::string>(a ? *a : std::string());
    if (b) {
        result->append(b);
    }
    return result;
}

WdoStrUtil::StringPtr WdoStrUtil::concat(const StringPtr& a, const StringPtr& b) {
    auto result = std::make_shared<std::string>(a ? *a : std::string());
    if (b) {
        result->append(*b);
    }
    return result;
}

WdoStrUtil::StringPtr WdoStrUtil::concat(const char* a, const StringPtr& b) {
    auto result = std::make_shared<std::string>(a ? a : "");
    if (b) {
        result->append(*b);
    }
    return result;
}

WdoStrUtil::StringPtr WdoStrUtil::append(const StringPtr& a, const StringPtr& b) {
    if (!b) {
        return a;
    }
    if (!a) {
        return std::make_shared<std::string>(*b);
    }
    a->append(*b);
    return a;
}

WdoStrUtil::StringPtr WdoStrUtil::subStr(const StringPtr& text, unsigned n) {
    if (!text || n >= text->size()) {
        return text;
    }
    auto result = std::make_shared<std::string>(text->c_str(), strnlen(text->c_str(), n));
    result->append("...");
    return result;
}

WdoStrUtil::StringPtr WdoStrUtil::subStrWithoutTail(const StringPtr& text, unsigned n) {
    if (!text || n >= text->size()) {
        return text;
    }
    return std::make_shared<std::string>(text->c_str(), strnlen(text->c_str(), n));
}

WdoStrUtil::StringPtr WdoStrUtil::joinStrings(const StringList& list, const char* separator) {
    auto result = std::make_shared<std::string>();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        if (!item || item->empty()) {
            continue;
        }
        result->append(*item);
        if (i + 1 != list.size() && separator) {
            result->append(separator);
        }
    }
    return result;
}

void WdoStrUtil::ltrim(const StringPtr& text) {
    if (!text) {
        return;
    }
    size_t i = 0;
    while (i < text->size() && wdoStrIsWhiteSpace(static_cast<unsigned char>((*text)[i]))) {
        ++i;
    }
    text->erase(0, i);
}

WdoStrUtil::StringPtr WdoStrUtil::toTrim(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && wdoStrIsBlank(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    if (first == text.size()) {
        return std::make_shared<std::string>(text);  // empty, or blanks only: unchanged
    }
    size_t last = text.size();
    while (last > first && wdoStrIsBlank(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return std::make_shared<std::string>(text.substr(first, last - first));
}

bool WdoStrUtil::replaceAll(std::string& text, const char* pattern, const char* replacement) {
    if (!pattern || !replacement || *pattern == '\0' || text.empty()) {
        return false;
    }
    const std::string from(pattern);
    const std::string to(replacement);
    size_t pos = text.find(from);
    if (pos == std::string::npos) {
        return false;
    }
    const size_t before = text.size();
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos = text.find(from, pos + to.size());
    }
    return text.size() != before;
}

int WdoStrUtil::replace(char* buffer, int bufferSize, const char* source, const char* pattern,
                        const char* replacement) {
    if (!buffer) {
        return -1;
    }
    if (bufferSize < 0) {
        return -2;
    }
    if (!source) {
        return -3;
    }
    std::string result(source);
    if (pattern && *pattern) {
        const std::string from(pattern);
        const std::string to(replacement ? replacement : "");
        size_t pos = result.find(from);
        while (pos != std::string::npos) {
            result.replace(pos, from.size(), to);
            pos = result.find(from, pos + to.size());
        }
    }
    if (result.size() >= static_cast<size_t>(bufferSize)) {
        const size_t needed = result.size() + 1;
        return needed > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                             : static_cast<int>(needed);
    }
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return 0;
}

void WdoStrUtil::splitString(const std::string& text, const char* separator, StringList& out) {
    wdoStrSplitInto(text, separator, false, -1, out);
}

std::shared_ptr<WdoStrUtil::StringList> WdoStrUtil::splitString(const std::string& text, const char* separator) {
    auto out = std::make_shared<StringList>();
    splitString(text, separator, *out);
    return out;
}

void WdoStrUtil::splitString(const std::string& text, const char* separator, int limit, StringList& out) {
    if (limit < 2) {
        auto whole = toTrim(text);
        if (!whole->empty()) {
            out.push_back(std::move(whole));
        }
        out.shrink_to_fit();
        return;
    }
    wdoStrSplitInto(text, separator, false, limit - 2, out);
}

void WdoStrUtil::splitStringWithEmptyString(const std::string& text, const char* separator, StringList& out) {
    wdoStrSplitInto(text, separator, true, -1, out);
}

std::shared_ptr<WdoStrUtil::StringList> WdoStrUtil::asStringsPtr(std::initializer_list<StringPtr> items) {
    return std::make_shared<StringList>(items);
}

std::shared_ptr<WdoStringPairMap> WdoStrUtil::asStringPairMapPtr(std::initializer_list<StringPtr> items) {
    auto map = std::make_shared<WdoStringPairMap>();
    for (auto it = items.begin(); it != items.end() && std::next(it) != items.end(); it += 2) {
        if (*it) {
            map->emplace(*it, *std::next(it));  // emplace keeps an existing key's value
        }
    }
    return map;
}
