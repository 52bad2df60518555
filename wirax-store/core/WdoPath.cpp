#include "wirax-store/core/WdoPath.h"

#include <array>
#include <mutex>

#include "wirax-base/core/WcomUtil.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

// Authority scan classes: 2 ends the authority, 1 needs a closer look, 0 is plain.
constexpr std::array<uint8_t, 256> kWdoPathCharClass = [] {
    std::array<uint8_t, 256> table{};
    table[static_cast<unsigned char>('\0')] = 2;
    table[static_cast<unsigned char>('#')] = 2;
    table[static_cast<unsigned char>('/')] = 2;
    table[static_cast<unsigned char>('?')] = 2;
    table[static_cast<unsigned char>(' ')] = 1;
    table[static_cast<unsigned char>(':')] = 1;
    table[static_cast<unsigned char>('@')] = 1;
    return table;
}();

constexpr uint32_t kWdoPathMaxPort = 65535;

// toString may swap the stored text; values shared between threads (a store's URI) must
// not see two swaps at once, so the swap is serialised per value through a small stripe.
std::mutex& wdoPathTextLock(const void* value) {
    static std::array<std::mutex, 16> stripes;
    return stripes[(reinterpret_cast<uintptr_t>(value) >> 4) % stripes.size()];
}

}  // namespace

WdoPath::WdoPath(StringPtr text)
    : text(std::move(text)),
      scheme(std::make_shared<std::string>()),
      host(std::make_shared<std::string>()),
      bucket(std::make_shared<std::string>()),
      endpoint(std::make_shared<std::string>()),
      userInfo(std::make_shared<std::string>()),
      path(std::make_shared<std::string>()),
      query(std::make_shared<std::string>()) {}

void WdoPath::init(std::shared_ptr<WdoHandleCtx> /*ctx*/) {
    if (!text) {
        valid = false;
        return;
    }
    const std::string& s = *text;
    const size_t n = s.size();
    auto at = [&](size_t i) -> char { return i < n ? s[i] : '\0'; };
    auto followedByNonSpace = [&](size_t i) {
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
    for (;;) {
        const char c = at(cur);
        const uint8_t cls = kWdoPathCharClass[static_cast<unsigned char>(c)];
        if (cls == 2) {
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
            if (followedByNonSpace(cur)) {
                valid = false;
            }
            break;
        } else {
            ++cur;
        }
    }
    const size_t end = cur;

    // Port: the digits right before the end of the authority, after a ':' that is not the
    // authority's first character.
    size_t hostEnd = end;
    port = -1;
    if (end >= start + 2) {
        size_t i = end - 1;
        while (i >= start + 1 && s[i] >= '0' && s[i] <= '9') {
            --i;
        }
        if (i >= start + 1 && s[i] == ':') {
            size_t digit = i + 1;
            while (digit < end && s[digit] == '0') {
                ++digit;
            }
            uint64_t number = 0;
            bool tooLarge = end - digit > 5;
            for (; !tooLarge && digit < end; ++digit) {
                number = number * 10 + static_cast<uint64_t>(s[digit] - '0');
            }
            if (tooLarge || number > kWdoPathMaxPort) {
                // Out of the port range: refused rather than wrapped into another port.
                valid = false;
            } else {
                port = static_cast<int32_t>(number);
            }
            hostEnd = i;
        }
    }

    host = std::make_shared<std::string>(s.substr(start, hostEnd - start));
    const size_t dot = host->find('.');
    if (dot != std::string::npos) {
        bucket = std::make_shared<std::string>(host->substr(0, dot));
        endpoint = std::make_shared<std::string>(host->substr(dot + 1));
    } else {
        bucket = host;
        endpoint = std::make_shared<std::string>();
    }

    if (end < n && s[end] == '/') {
        path = std::make_shared<std::string>(s.substr(end));
    } else if (end < n && s[end] == '?') {
        size_t q = end + 1;
        while (q < n && s[q] != ' ') {
            ++q;
        }
        query = std::make_shared<std::string>(s.substr(end + 1, q - end - 1));
        if (q < n && followedByNonSpace(q)) {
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
        return std::make_shared<std::string>();
    }
    if (*path == "/") {
        return path;
    }
    if (!path->empty() && path->back() == '/') {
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
        path = WdoStrUtil::concat("/", newPath);
    }
}

WdoPath::StringPtr WdoPath::getRoot() {
    auto root = std::make_shared<std::string>();
    if (!valid) {
        return root;
    }
    root->append(*scheme).append("://");
    if (!userInfo->empty()) {
        root->append(*userInfo).append("@");
    }
    root->append(*host);
    if (port != -1) {
        root->append(":").append(std::to_string(port));
    }
    return root;
}

WdoPath::StringPtr WdoPath::getParent() {
    if (!valid) {
        return std::make_shared<std::string>();
    }
    auto parent = getRoot();
    parent->append(*WcomUtil::getParent(std::make_shared<std::string>(*path)));
    return parent;
}

WdoPath::StringPtr WdoPath::getObjectKey() {
    if (!valid || *path == "/") {
        return std::make_shared<std::string>();
    }
    if (!path->empty() && path->front() == '/') {
        return std::make_shared<std::string>(path->substr(1));
    }
    return std::make_shared<std::string>(*path);
}

WdoPath::StringPtr WdoPath::toString() {
    if (!valid) {
        return std::make_shared<std::string>();
    }
    auto rebuilt = getRoot();
    rebuilt->append(*path);
    std::lock_guard<std::mutex> guard(wdoPathTextLock(this));
    if (text && *text == *rebuilt) {
        return text;
    }
    text = rebuilt;
    return rebuilt;
}
