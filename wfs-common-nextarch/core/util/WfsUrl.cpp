/*
 * Turns a caller's URL or path text into the forms the namespace service and its client work with.
 * init lets the base class parse the URL, then adds a bucket check, the split user info and the
 * path without its leading slash, so the getters have values only after it has run. The static
 * functions work on path text alone: canonicalisation runs in two passes, choosing the segments
 * first and joining them second, and getStandardPath wraps both with the status a caller sees.
 * Failures are reported on the handle context or as a null result.
 */
#include "wfs-common-nextarch/core/util/WfsUrl.h"

#include <deque>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

const std::shared_ptr<std::string> DIR_FLAG = std::make_shared<std::string>("/DIR/");
const std::shared_ptr<std::string> HDFS_NS_NAME = std::make_shared<std::string>("hdfs_ns");

namespace {

// The URL text for a log line or a message, its user info (a secret and a token) hidden.
std::string urlMasked(const std::shared_ptr<std::string>& text) {
    // A null text becomes a printable placeholder, so callers can log without a check of their
    // own.
    return text ? WcomSecretMask::maskUrl(*text) : std::string(kWcomNullText);
}

// The canonical segments of a path. A ".." that finds nothing to cancel is dropped, so the
// result never rises above the root.
std::deque<std::shared_ptr<std::string>> urlCanonicalSegments(const std::shared_ptr<std::string>& path) {
    std::vector<std::shared_ptr<std::string>> pieces;
    WfsUrl::splitStringWithSpace(path, "/", pieces);
    std::deque<std::shared_ptr<std::string>> kept;
    // Counts the ".." segments still waiting for a name to cancel. Walking from the end lets one
    // pass do the work: for "/a/b/../c", c is kept, ".." raises skip to 1, b uses it up and a is
    // kept, giving a, c. For "/../a" the count is still 1 at the end and is simply forgotten.
    int skip = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        if (**it == ".") {
            continue;
        }
        if (**it == "..") {
            ++skip;
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        kept.push_front(*it);
    }
    return kept;
}

std::shared_ptr<std::string> urlJoinSegments(const std::deque<std::shared_ptr<std::string>>& segments) {
    auto result = std::make_shared<std::string>();
    for (const auto& segment : segments) {
        // Only kept segments are tested, so "/x:y/../b" still gives "/b" while "/x:y/b" gives
        // null.
        if (segment->find(':') != std::string::npos) {
            return nullptr;
        }
        result->append("/").append(*segment);
    }
    // Nothing was kept, as for "/", "/." or "/a/..", so the result is the root and not an empty
    // text.
    if (result->empty()) {
        result->assign("/");
    }
    return result;
}

}  // namespace

void WfsUrl::init(std::shared_ptr<WdoHandleCtx> ctx) {
    // Must come first: it fills valid, path, bucket and userInfo, which everything below reads.
    WdoPath::init(ctx);
    if (!valid) {
        const std::string shown = urlMasked(text);
        LOG(WARNING) << "Invalid Wfs path: " << shown;
        ctx->setError(WdoCode::InvalidPath, ("Invalid url for the path " + shown).c_str());
        return;
    }
    rawPath = std::make_shared<std::string>(*path);
    // Sets the error but does not return, so the user info and kvyPath are still filled in.
    // Callers must test the context, not the fields.
    if (!bucket || bucket->empty()) {
        LOG(WARNING) << "Failed parse Wfs path due to bucket is empty: " << urlMasked(text);
        ctx->setError(WdoCode::InvalidPath, "Empty bucket");
    }
    // Two or three pieces are accepted. With two, the third is not assigned here, so a reader of
    // getUserInfoThird must expect null. A single piece, or more than three, is an error.
    auto pieces = WdoStrUtil::splitString(userInfo ? *userInfo : std::string(), ":");
    switch (pieces->size()) {
        case 0:
            userInfoFirst = std::make_shared<std::string>();
            userInfoSecond = std::make_shared<std::string>();
            userInfoThird = std::make_shared<std::string>();
            break;
        case 2:
            userInfoFirst = (*pieces)[0];
            userInfoSecond = (*pieces)[1];
            break;
        case 3:
            userInfoFirst = (*pieces)[0];
            userInfoSecond = (*pieces)[1];
            userInfoThird = (*pieces)[2];
            break;
        default:
            // The pieces are credentials: they are never shown.
            LOG(WARNING) << "Invalid user info " << WcomSecretMask::kMasked;
            ctx->setError(WdoCode::InvalidPath, ("Invalid user info " + std::string(WcomSecretMask::kMasked)).c_str());
            break;
    }
    kvyPath = pathToKvyPath(rawPath);

    auto p = getPath();
    if (p->find('*') != std::string::npos) {
        auto components = getComponents(p);
        for (size_t i = 0; i + 1 < components->size(); ++i) {
            const auto& component = (*components)[i];
            if (component->find('*') != std::string::npos) {
                LOG(WARNING) << "Found * in component " << *component << " of " << *p
                             << ", will not resolve glob for this componenet";
                break;
            }
        }
    }
}

WfsUrl::StringPtr WfsUrl::CanonicalizePath(const StringPtr& path) {
    return urlJoinSegments(urlCanonicalSegments(path));
}

WfsUrl::StringPtr WfsUrl::getStandardPath(const std::shared_ptr<WdoHandleCtx>& ctx, const StringPtr& path) {
    // Puts the status on the context and yields the null that getStandardPath returns, so the two
    // go together.
    auto fail = [&](const char* message) {
        ctx->setStatus(std::make_shared<WfsStatus>(WfsCode::InvalidArgument, message, ""));
        return StringPtr();
    };
    if (!path || path->empty()) {
        return fail("Empty path");
    }
    if (path->front() != '/') {
        // Relative forms (a symbolic link's target) travel as given, but only as UTF-8.
        if (!WfsUtil::utf8Check(path)) {
            return fail("Path is not in UTF-8 format");
        }
        return path;
    }
    auto canonical = CanonicalizePath(path);
    // This test has to precede the UTF-8 check, which dereferences its argument. Checking the
    // canonical text also means that bytes in a segment cancelled by ".." do not matter.
    if (!canonical) {
        return fail("Path is not a valid filename");
    }
    if (!WfsUtil::utf8Check(canonical)) {
        return fail("Path is not in UTF-8 format");
    }
    return canonical;
}

WfsUrl::StringPtr WfsUrl::GetAbsPath(StringPtr parent, StringPtr child) {
    return WdoStrUtil::concat(WdoStrUtil::concat(parent, "/"), child);
}

WfsUrl::StringPtr WfsUrl::getPathFromUrl(const StringPtr& text) {
    if (!text || text->empty()) {
        return nullptr;
    }
    // Text without "://" is taken as a path already and the same pointer is returned, not a copy.
    if (text->find("://") == std::string::npos) {
        return text;
    }
    return std::make_shared<std::string>(WcomFastUrl(*text).getPath());
}

WfsUrl::StringPtr WfsUrl::pathToKvyPath(const StringPtr& path) {
    if (!path || *path == "/") {
        return std::make_shared<std::string>();
    }
    // Just one slash goes: "/a/b" gives "a/b", but "//a" gives "/a". The empty test guards
    // front().
    if (!path->empty() && path->front() == '/') {
        return std::make_shared<std::string>(path->substr(1));
    }
    return std::make_shared<std::string>(*path);
}

std::shared_ptr<WfsUrl::StringList> WfsUrl::getComponents(const StringPtr& path) {
    return WdoStrUtil::splitString(*pathToKvyPath(path), "/");
}

void WfsUrl::splitStringWithSpace(const StringPtr& text, const char* separator, StringList& out) {
    if (!text || text->empty()) {
        return;
    }
    const std::string sep(separator);
    // An empty separator would be found at start every time and the loop below would never
    // advance, so the whole text becomes one piece.
    if (sep.empty()) {
        out.push_back(std::make_shared<std::string>(*text));
        return;
    }
    size_t start = 0;
    while (true) {
        const size_t pos = text->find(sep, start);
        if (pos == std::string::npos) {
            if (start < text->size()) {
                out.push_back(std::make_shared<std::string>(text->substr(start)));
            }
            break;
        }
        // Equal positions mean an empty piece, which is skipped: "/a//b" with "/" gives a and b.
        if (pos > start) {
            out.push_back(std::make_shared<std::string>(text->substr(start, pos - start)));
        }
        start = pos + sep.size();
        if (start >= text->size()) {
            break;
        }
    }
    out.shrink_to_fit();
}
