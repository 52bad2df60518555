#include "wirax-store/core/WdoPath.h"

#include "wirax-store/core/WdoStrUtil.h"

namespace {
std::shared_ptr<std::string> pathEmpty() { return std::make_shared<std::string>(); }
}  // namespace

WdoPath::WdoPath(StringPtr text_)
    : text(std::move(text_)),
      scheme(pathEmpty()),
      host(pathEmpty()),
      bucket(pathEmpty()),
      endpoint(pathEmpty()),
      userInfo(pathEmpty()),
      path(pathEmpty()),
      query(pathEmpty()) {}

void WdoPath::init(std::shared_ptr<WdoHandleCtx>) {
    const std::string s = text ? *text : std::string();
    const size_t n = s.size();
    auto at = [&](size_t i) { return i < n ? s[i] : '\0'; };
    auto restHasNonSpace = [&](size_t i) {
        while (i < n && s[i] == ' ') {
            ++i;
        }
        return i < n;
    };
    size_t start = 0;
    while (start < n && s[start] == ' ') {
        ++start;
    }
    size_t cur = start;
    bool schemeAllowed = true;
    bool userInfoAllowed = true;
    while (true) {
        const char c = at(cur);
        if (c == '\0' || c == '#' || c == '/' || c == '?') {
            break;
        }
        if (c == ':') {
            if (schemeAllowed && at(cur + 1) == '/' && at(cur + 2) == '/') {
                scheme = std::make_shared<std::string>(s.substr(start, cur - start));
                start = cur = cur + 3;
                schemeAllowed = false;
            } else {
                ++cur;
            }
        } else if (c == '@') {
            if (userInfoAllowed) {
                userInfo = std::make_shared<std::string>(s.substr(start, cur - start));
                start = cur = cur + 1;
                userInfoAllowed = false;
            } else {
                ++cur;
            }
        } else if (c == ' ') {
            if (restHasNonSpace(cur)) {
                valid = false;
            }
            break;
        } else {
            ++cur;
        }
    }
    const size_t end = cur;
    size_t hostEnd = end;
    port = -1;
    // Unsigned: a long run of digits wraps instead of overflowing.
    uint64_t number = 0;
    uint64_t scale = 1;
    for (size_t i = end; i > start + 1; --i) {
        const char c = s[i - 1];
        if (c >= '0' && c <= '9') {
            number += static_cast<uint64_t>(c - '0') * scale;
            scale *= 10;
            continue;
        }
        if (c == ':') {
            port = static_cast<int32_t>(number);
            hostEnd = i - 1;
        }
        break;
    }
    host = std::make_shared<std::string>(s.substr(start, hostEnd - start));
    const size_t dot = host->find('.');
    if (dot != std::string::npos) {
        bucket = std::make_shared<std::string>(host->substr(0, dot));
        endpoint = std::make_shared<std::string>(host->substr(dot + 1));
    } else {
        bucket = host;
        endpoint = pathEmpty();
    }
    if (at(end) == '/') {
        path = std::make_shared<std::string>(s.substr(end));
    } else if (at(end) == '?') {
        size_t stop = end + 1;
        while (stop < n && s[stop] != ' ') {
            ++stop;
        }
        query = std::make_shared<std::string>(s.substr(end + 1, stop - end - 1));
        if (restHasNonSpace(stop)) {
            valid = false;
        }
    }
    if (scheme->empty()) {
        valid = false;
    } else if (host->empty() && *scheme != "local" && *scheme != "wirax") {
        valid = false;
    }
    if (path->empty()) {
        path = std::make_shared<std::string>("/");
    }
}

WdoPath::StringPtr WdoPath::getPath() {
    if (!valid) {
        return pathEmpty();
    }
    if (*path != "/" && !path->empty() && path->back() == '/') {
        return std::make_shared<std::string>(path->substr(0, path->size() - 1));
    }
    return path;
}

void WdoPath::setPath(StringPtr newPath) {
    if (!valid) {
        return;
    }
    if (newPath && !newPath->empty() && newPath->front() == '/') {
        path = std::move(newPath);
    } else {
        path = WdoStrUtil::concat(std::make_shared<std::string>("/"), newPath);
    }
}

WdoPath::StringPtr WdoPath::getRoot() {
    if (!valid) {
        return pathEmpty();
    }
    auto root = std::make_shared<std::string>(*scheme + "://");
    if (!userInfo->empty()) {
        root->append(*userInfo).append("@");
    }
    root->append(*host);
    if (port != -1) {
        root->append(":").append(std::to_string(port));
    }
    return root;
}

WdoPath::StringPtr WdoPath::getObjectKey() {
    if (!valid || *path == "/") {
        return pathEmpty();
    }
    if (!path->empty() && path->front() == '/') {
        return std::make_shared<std::string>(path->substr(1));
    }
    return std::make_shared<std::string>(*path);
}

WdoPath::StringPtr WdoPath::toString() {
    if (!valid) {
        return pathEmpty();
    }
    auto rebuilt = getRoot();
    rebuilt->append(*path);
    if (text && *text == *rebuilt) {
        return text;
    }
    text = rebuilt;
    return text;
}
