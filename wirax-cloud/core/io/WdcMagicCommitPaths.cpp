/*
 * Decides from the elements of a URI's path whether it is a magic-commit path, and works out where
 * the data of such a path ends up. isMagicCommitPath splits the path on its first call, and the
 * answers then rest on the shared elements list; getDestinationPath goes through it, so it needs
 * no earlier call. getFinalUri stands apart and uses no instance state.
 */
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"

#include <algorithm>
#include <utility>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoPath.h"

namespace {

constexpr std::string_view kMagic = "__magic";
constexpr std::string_view kBase = "__base";

// A URI fit for a log line: its user info masked, control characters escaped.
std::string magicShown(const std::shared_ptr<std::string>& text) {
    return WdcUtils::escapeControl(WcomSecretMask::maskUrl(wcomOrNull(text)));
}

}  // namespace

WdcMagicCommitPaths::WdcMagicCommitPaths(StringPtr uri) : uri(std::move(uri)) {}

bool WdcMagicCommitPaths::isAbsolutePath(const StringPtr& path) {
    return path && !path->empty() && path->front() == '/';
}

// Appends to elements without clearing them, so isMagicCommitPath guards the call with
// elementsReady. A path that is empty, "/" or relative leaves the list empty, which makes the URI
// an ordinary one.
void WdcMagicCommitPaths::splitPathToElements() {
    WdoPath parsed(uri);
    parsed.init(std::make_shared<WdoHandleCtx>());
    const StringPtr path = parsed.getPath();
    if (!path || path->empty() || *path == "/") {
        LOG(ERROR) << "uri = " << magicShown(uri) << ", inPath is NULL";
        return;
    }
    if (!isAbsolutePath(path)) {
        LOG(ERROR) << "uri path is relative " << magicShown(path);
        return;
    }
    size_t start = 1;
    for (;;) {
        const size_t slash = path->find('/', start);
        if (slash == std::string::npos) {
            // A trailing slash adds no element, while a double slash inside the path does:
            // "/a//b/" gives "a", "" and "b".
            if (start < path->size()) elements.push_back(std::make_shared<std::string>(path->substr(start)));
            break;
        }
        elements.push_back(std::make_shared<std::string>(path->substr(start, slash - start)));
        start = slash + 1;
    }
}

bool WdcMagicCommitPaths::isCommitMetadataFile() const {
    return !elements.empty() && (elements.back()->ends_with(".pending") || elements.back()->ends_with(".pendingset"));
}

bool WdcMagicCommitPaths::isMagicPath() const {
    // The whole element must match: "__magic2" does not count.
    return std::any_of(elements.begin(), elements.end(), [](const StringPtr& e) { return *e == kMagic; });
}

bool WdcMagicCommitPaths::isMagicFile() const { return isMagicPath() && !isCommitMetadataFile(); }

bool WdcMagicCommitPaths::isMagicCommitPath() {
    if (!uri) return false;
    if (!elementsReady) {
        splitPathToElements();
        elementsReady = true;
    }
    return isMagicFile();
}

WdcMagicCommitPaths::StringPtr WdcMagicCommitPaths::getDestinationPath() {
    if (!isMagicCommitPath()) return uri;
    WdoPath parsed(uri);
    parsed.init(std::make_shared<WdoHandleCtx>());
    auto destination = std::make_shared<std::string>();
    // This search must succeed, since isMagicCommitPath has found the element, so magic + 1 below
    // is a valid position.
    const auto magic = std::find_if(elements.begin(), elements.end(), [](const StringPtr& e) { return *e == kMagic; });
    for (auto it = elements.begin(); it != magic; ++it) destination->append("/").append(**it);
    // The search starts at "__magic", so a "__base" ahead of it is an ordinary directory:
    // /__base/__magic/job/part becomes /__base/part. A "__base" in last place adds nothing, and
    // /out/__magic/job/__base becomes /out.
    const auto base = std::find_if(magic, elements.end(), [](const StringPtr& e) { return *e == kBase; });
    if (base != elements.end()) {
        for (auto it = base + 1; it != elements.end(); ++it) destination->append("/").append(**it);
    } else if (magic + 1 != elements.end()) {
        // Without "__base" the task's directories are dropped and the file name is kept, so
        // files of different names never land on one object.
        destination->append("/").append(*elements.back());
    }
    // The destination names the object itself: an encoded path here would become part of the
    // key, since nothing decodes it again. getFinalUri encodes it, once, where a URI is asked for.
    parsed.setPath(std::move(destination));
    return parsed.toString();
}

WdcMagicCommitPaths::StringPtr WdcMagicCommitPaths::getFinalUri(const StringPtr& uri) {
    WdoPath parsed(uri);
    parsed.init(std::make_shared<WdoHandleCtx>());
    if (!parsed.valid) return uri;
    // Apply this once: as "%" is encoded too, a second pass would turn "%20" into "%2520".
    parsed.setPath(WdcKvyUtils::urlEncode(parsed.getPath(), "/.@;="));
    return parsed.toString();
}
