#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WdoHandleCtx;

// A parsed path or URI: the text it was made from and, after init, its scheme, user info,
// host, port, bucket, endpoint, path and query. A text that does not parse leaves `valid`
// false; every accessor then gives a new empty string. The parts are read directly by the
// URL classes that derive from this one and by callers.
//
// No lock: the parts must not change while other threads read them. toString may replace
// the stored text with the rebuilt one; concurrent toString calls are serialised among
// themselves, but a direct reader of `text` must not run beside them.
class WdoPath {
public:
    using StringPtr = std::shared_ptr<std::string>;

    explicit WdoPath(StringPtr text);
    virtual ~WdoPath() = default;

    // Parses the text once; the outcome is `valid`. Nothing is reported on the context.
    virtual void init(std::shared_ptr<WdoHandleCtx> ctx);

    // The path without one trailing '/' (the root "/" stays).
    StringPtr getPath();
    // A path not starting with '/' gets one; an absent path becomes "/". Ignored when invalid.
    void setPath(StringPtr newPath);
    // scheme "://" [userinfo "@"] host [":" port]
    StringPtr getRoot();
    StringPtr getParent();
    // The path without its leading '/'; a trailing '/' stays.
    StringPtr getObjectKey();
    // The root followed by the path; the query is not part of it.
    StringPtr toString();

    bool valid = true;
    StringPtr text;
    StringPtr scheme;
    StringPtr host;
    int32_t port = 0;  // -1 after init when no port was given
    StringPtr bucket;
    StringPtr endpoint;
    StringPtr userInfo;
    StringPtr path;
    StringPtr query;
};
