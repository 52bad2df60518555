#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoPath.h"

// The object layer's parsed form of an object URI (scheme "://" [user info "@"] authority
// path): the bucket and endpoint by the vendor-aware split of the authority, the object key
// of the path, and the up to three ':'-separated parts of the user info. Built by one
// thread, initialised once with init, then only read.
//
// The user info carries credentials ("id:secret:token"), so no log line or error text shows
// it: URIs are written with their user info masked.
class WdcUrl : public WdoPath {
public:
    using StringPtr = std::shared_ptr<std::string>;

    explicit WdcUrl(const StringPtr& uri);
    ~WdcUrl() override = default;

    // Parses; failures go to the context (4112) and the log. The caller checks the context.
    void init(std::shared_ptr<WdoHandleCtx> ctx) override;

    // The key of a path: one leading '/' removed ("/" gives the empty key); a trailing '/'
    // stays. A new string.
    static StringPtr pathToObjectPath(const StringPtr& path);
    // The non-empty components of the key, trimmed of blanks.
    static std::shared_ptr<std::vector<StringPtr>> getComponents(const StringPtr& path);
    // The path with a trailing '/'; an absent or empty path gives an empty string.
    static StringPtr maybeAddTrailingSlash(const StringPtr& path);

    StringPtr rawPath;
    StringPtr objectPath = std::make_shared<std::string>();
    StringPtr userInfoPart1;
    StringPtr userInfoPart2;
    StringPtr userInfoPart3;
};
