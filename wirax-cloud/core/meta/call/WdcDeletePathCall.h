#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/meta/call/WdcDeletePathInnerCall.h"

// The front of path deletion. A path without "*" is one path deletion on the caller's
// context, taken literally. A path with "*" in its last component is a pattern: that
// component matches by prefix the names of its directory's entries (log* every name that
// begins with log; "*" alone every name; only its last character is the wildcard), found
// with one listing of the directory, and every match is deleted side by side, each as one
// path deletion. A "*" in an earlier component is taken literally, and "?" and "[" are
// never patterns. At the bucket root a name is the whole key. With ignoreHidden, names
// beginning with "_" or "." are passed over. A listing that fails gives 4112 "Failed to
// resolve path <path>"; no match is success. When matches fail, the first failure's code
// stands with the messages of the failures joined; the matches deleted stay deleted.
class WdcDeletePathCall : public WdcObjectHttpBaseCall {
public:
    explicit WdcDeletePathCall(std::shared_ptr<WdcObjectHttpOptions> options);

    void setBucket(StringPtr v) { request->setBucket(std::move(v)); }
    void setPath(StringPtr v) { request->setPath(std::move(v)); }
    void setIgnoreHidden(bool v) { ignoreHidden = v; }
    void setDeleteWithVersions(bool v) { request->setDeleteWithVersions(v); }
    void setRecursive(bool v) { request->setRecursive(v); }
    void setQuiet(bool v) { request->setQuiet(v); }
    void setListType(int32_t v) { request->setListType(v); }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    // The keys of the entries a pattern matches, without a trailing "/"; absent when the
    // listing failed, its status left on ctx.
    std::shared_ptr<std::vector<StringPtr>> resolveGlobPath(std::shared_ptr<WdcStoreHandleCtx> ctx,
                                                            const StringPtr& pattern, bool ignoreHidden);

private:
    std::shared_ptr<WdcDeletePathInnerRequest> request;
    bool ignoreHidden = false;
};
