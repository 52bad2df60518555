#include "wirax-base/core/WcomFastUrl.h"

WcomFastUrl::WcomFastUrl(const std::string& text) : text_(text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) {
        return;
    }
    const std::string trimmed = text.substr(first, last - first + 1);
    const size_t schemeEnd = trimmed.find("://");
    if (trimmed.find_first_of(" \t\r\n") != std::string::npos || schemeEnd == std::string::npos || schemeEnd == 0) {
        return;
    }
    scheme_ = trimmed.substr(0, schemeEnd);
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = trimmed.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = trimmed.size();
    }
    std::string authority = trimmed.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        userInfo_ = authority.substr(0, at);
        authority = authority.substr(at + 1);
    }
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        port_ = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    host_ = authority;
    size_t pathEnd = trimmed.find_first_of("?#", authorityEnd);
    if (pathEnd == std::string::npos) {
        pathEnd = trimmed.size();
    }
    path_ = trimmed.substr(authorityEnd, pathEnd - authorityEnd);
    if (pathEnd < trimmed.size() && trimmed[pathEnd] == '?') {
        const size_t queryEnd = trimmed.find('#', pathEnd);
        query_ = trimmed.substr(pathEnd + 1, (queryEnd == std::string::npos ? trimmed.size() : queryEnd) - pathEnd - 1);
    }
    valid_ = true;
}

std::string WcomFastUrl::getPath() const {
    if (!valid_) {
        return std::string();
    }
    if (path_.size() > 1 && path_.back() == '/') {
        return path_.substr(0, path_.size() - 1);
    }
    return path_;
}
