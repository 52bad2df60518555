#include "wirax-store/core/WdoStrUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

bool WdoStrUtil::equals(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return *a == *b;
}

bool WdoStrUtil::endsWith(const char* text, const char* suffix) {
    if (text == nullptr || suffix == nullptr) {
        return false;
    }
    const size_t textLen = std::strlen(text);
    const size_t suffixLen = std::strlen(suffix);
    return suffixLen <= textLen && std::memcmp(text + textLen - suffixLen, suffix, suffixLen) == 0;
}

bool WdoStrUtil::isEndWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool WdoStrUtil::stoll(const std::shared_ptr<std::string>& text, int64_t& out) {
    if (!text || text->empty()) {
        return false;
    }
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

std::shared_ptr<std::string> WdoStrUtil::concat(const std::shared_ptr<std::string>& a, const char* b) {
    auto result = std::make_shared<std::string>(a ? *a : std::string());
    if (b != nullptr) {
        result->append(b);
    }
    return result;
}

std::shared_ptr<std::string> WdoStrUtil::concat(const std::shared_ptr<std::string>& a,
                                                const std::shared_ptr<std::string>& b) {
    auto result = std::make_shared<std::string>(a ? *a : std::string());
    if (b) {
        result->append(*b);
    }
    return result;
}

void WdoStrUtil::ltrim(const std::shared_ptr<std::string>& text) {
    size_t i = 0;
    while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) {
        ++i;
    }
    text->erase(0, i);
}

std::shared_ptr<std::string> WdoStrUtil::toTrim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::make_shared<std::string>(text);
    }
    const size_t last = text.find_last_not_of(' ');
    return std::make_shared<std::string>(text.substr(first, last - first + 1));
}

void WdoStrUtil::splitString(const std::string& text, const char* separator,
                             std::vector<std::shared_ptr<std::string>>& out) {
    const std::string sep(separator);
    size_t pos = 0;
    while (true) {
        const size_t found = text.find(sep, pos);
        if (found == std::string::npos) {
            break;
        }
        auto piece = toTrim(text.substr(pos, found - pos));
        if (!piece->empty()) {
            out.push_back(std::move(piece));
        }
        pos = found + sep.size();
    }
    if (pos < text.size()) {
        auto piece = toTrim(text.substr(pos));
        if (!piece->empty()) {
            out.push_back(std::move(piece));
        }
    }
    out.shrink_to_fit();
}

std::shared_ptr<std::vector<std::shared_ptr<std::string>>> WdoStrUtil::splitString(const std::string& text,
                                                                                   const char* separator) {
    auto out = std::make_shared<std::vector<std::shared_ptr<std::string>>>();
    splitString(text, separator, *out);
    return out;
}
