#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoPath.h"

extern const std::shared_ptr<std::string> DIR_FLAG;      // "/DIR/"
extern const std::shared_ptr<std::string> HDFS_NS_NAME;  // "hdfs_ns"

// The file-system client's URL: a WdoPath that must name a bucket (the file system's
// namespace), with its user info split into pieces, plus the static path operations that
// turn a caller's path into the one standard form the namespace service receives. A WfsUrl
// belongs to one request; the static operations keep no state.
class WfsUrl : public WdoPath {
public:
    using StringPtr = std::shared_ptr<std::string>;
    using StringList = std::vector<StringPtr>;

    explicit WfsUrl(StringPtr text) : WdoPath(std::move(text)) {}

    // Parses the URL; problems are set on the context (code 4112). Only an unparsable URL
    // ends it early. User info never appears in a log line or a status message.
    void init(std::shared_ptr<WdoHandleCtx> ctx) override;

    // Drops empty and "." segments, lets each ".." cancel the segment before it (one with
    // nothing to cancel is lost), always absolute; null when a kept segment holds ':'.
    static StringPtr CanonicalizePath(const StringPtr& path);
    // The standard form of a client path (canonicalised: a ".." at the root is dropped), or
    // null with a 30004 status on the context: an empty path, a kept segment with ':', text
    // that is not UTF-8. A relative path comes back unchanged once it is known to be UTF-8.
    static StringPtr getStandardPath(const std::shared_ptr<WdoHandleCtx>& ctx, const StringPtr& path);
    // parent + "/" + child, nothing normalised.
    static StringPtr GetAbsPath(StringPtr parent, StringPtr child);
    // The path part of a URL text (no trailing '/' but for the root), the text itself when it
    // is no URL, null for a null or empty text.
    static StringPtr getPathFromUrl(const StringPtr& text);
    // "/" gives "", one leading '/' removed, anything else copied.
    static StringPtr pathToKvyPath(const StringPtr& path);
    static std::shared_ptr<StringList> getComponents(const StringPtr& path);
    // Appends the non-empty pieces between separators, untrimmed.
    static void splitStringWithSpace(const StringPtr& text, const char* separator, StringList& out);

    const StringPtr& getRawPath() const { return rawPath; }
    const StringPtr& getKvyPath() const { return kvyPath; }
    const StringPtr& getUserInfoFirst() const { return userInfoFirst; }
    const StringPtr& getUserInfoSecond() const { return userInfoSecond; }
    const StringPtr& getUserInfoThird() const { return userInfoThird; }

private:
    StringPtr rawPath;
    StringPtr kvyPath;
    StringPtr userInfoFirst;
    StringPtr userInfoSecond;
    StringPtr userInfoThird;
};
