// WdcUtils: object keys and paths, the listing comparators, identifiers and the authority
// split of object URLs.
#include <uuid/uuid.h>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-store/core/WdoObjectDeleteResult.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr keysString(std::string_view text = {}) { return std::make_shared<std::string>(text); }

bool keysLess(const StringPtr& a, const StringPtr& b) {
    // Byte-wise, bytes as unsigned values; std::string's compare does exactly that.
    return (a ? *a : std::string()) < (b ? *b : std::string());
}

}  // namespace

bool compareWdoObjectSummaryByKey(std::shared_ptr<WdoObjectSummary>& a, std::shared_ptr<WdoObjectSummary>& b) {
    return keysLess(a->getKey(), b->getKey());
}

bool compareObjectDeleteResultByKey(std::shared_ptr<WdoObjectDeleteResult>& a,
                                    std::shared_ptr<WdoObjectDeleteResult>& b) {
    return keysLess(a->key, b->key);
}

StringPtr WdcUtils::pathToKvyPath(const StringPtr& path) {
    if (!path || *path == "/") return keysString();
    if (!path->empty() && path->front() == '/') return keysString(std::string_view(*path).substr(1));
    return keysString(*path);
}

std::shared_ptr<std::vector<StringPtr>> WdcUtils::getComponents(const StringPtr& path) {
    return WdoStrUtil::splitString(*pathToKvyPath(path), "/");
}

StringPtr WdcUtils::maybeAddTrailingSlash(const StringPtr& key) {
    if (!key || key->empty()) return keysString();
    auto out = keysString(*key);
    if (out->back() != '/') out->push_back('/');
    return out;
}

bool WdcUtils::hasTrailingSlash(const StringPtr& key) { return !key || key->empty() || key->back() == '/'; }

StringPtr WdcUtils::maybeAddS3FolderTrailingSlash(const StringPtr& key) {
    if (!key || key->empty() || *key == "/") return keysString();
    auto out = keysString(*key);
    if (out->back() == '/') out->pop_back();
    out->append("_$folder$");
    return out;
}

StringPtr WdcUtils::pathToLegalPath(const StringPtr& path) {
    if (!path || path->empty()) return keysString();
    const size_t last = path->find_last_not_of('/');
    // A path of slashes only is the root.
    if (last == std::string::npos) return keysString("/");
    return keysString(std::string_view(*path).substr(0, last + 1));
}

StringPtr WdcUtils::getParent(const StringPtr& path) {
    if (!path || *path == "/") return keysString("/");
    const StringPtr legal = pathToLegalPath(path);
    const size_t slash = legal->rfind('/');
    if (legal->empty() || slash == std::string::npos || slash == 0) return keysString("/");
    return keysString(std::string_view(*legal).substr(0, slash));
}

StringPtr WdcUtils::getLastSection(const StringPtr& path) {
    if (!path || *path == "/") return keysString();
    while (!path->empty() && path->back() == '/') path->pop_back();
    const size_t slash = path->rfind('/');
    if (slash == std::string::npos) return keysString();
    return keysString(std::string_view(*path).substr(slash + 1));
}

bool WdcUtils::acceptPath(const StringPtr& name, const StringPtr& pattern) {
    if (!pattern || pattern->size() <= 1) return true;
    const std::string_view stem = std::string_view(*pattern).substr(0, pattern->size() - 1);
    return name && std::string_view(*name).starts_with(stem);
}

StringPtr WdcUtils::getUuid() {
    uuid_t id;
    uuid_generate(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return keysString(text);
}

void WdcUtils::parseAuthority(const StringPtr& authority, StringPtr& bucket, StringPtr& endpoint) {
    if (authority && (isTavlonKvyEndpoint(authority) || isTencentCosEndpoint(authority) ||
                      isHuaweiObsEndpoint(authority) || isGoogleEndpoint(authority))) {
        const size_t dot = authority->find('.');
        if (dot == std::string::npos) {
            bucket = authority;
            endpoint = keysString();
        } else {
            bucket = keysString(std::string_view(*authority).substr(0, dot));
            endpoint = keysString(std::string_view(*authority).substr(dot + 1));
        }
    } else if (authority && isAmazonEndpoint(authority)) {
        for (const std::string& suffix : WOBJ_S3_ENDPOINT_LIST) {
            if (authority->size() > suffix.size() && authority->ends_with(suffix)) {
                bucket = keysString(std::string_view(*authority).substr(0, authority->size() - suffix.size()));
                endpoint = keysString(std::string_view(suffix).substr(1));
                break;
            }
        }
    }
    if (!bucket || bucket->empty()) bucket = authority ? authority : keysString();
    if (!endpoint || endpoint->empty()) endpoint = keysString();
}
