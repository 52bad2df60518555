/*
 * Creates symlink objects and reads back where they point, for the one dialect that has them.
 * Creation resolves the target and then the link, checks dialect, buckets and root keys in that
 * order, and writes the link with overwriting forbidden. Reading fetches the stored target key and
 * builds a full URL from the link's own. In both, the refusals made here come before the request,
 * apart from that of an empty stored target.
 */
#include "wirax-cloud/ccapi/meta/WdcSymlinkCalls.h"

#include <string>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/object/call/WdcKvyGetSymlinkCall.h"
#include "wirax-cloud/core/object/call/WdcKvyPutSymlinkCall.h"
#include "wirax-cloud/core/object/response/WdcKvyGetSymlinkResponse.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

// Null matches only null; two set names are compared by their text.
bool sameBucketName(const StringPtr& a, const StringPtr& b) { return (!a && !b) || (a && b && *a == *b); }

// Null and the empty string both count as the root. The same test later catches a link whose
// stored target is missing or empty.
bool isRootKey(const StringPtr& key) { return !key || key->empty(); }

}  // namespace

void WdcCreateSymlinkCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options) {
        return;
    }
    // The target first, so that the frame describes the link from here on.
    if (!frame.resolve(options->targetPath)) {
        return;
    }
    // Kept aside because resolving the link next makes the frame's bucket and key those of the
    // link.
    const StringPtr targetBucket = frame.bucket();
    const StringPtr targetKey = frame.key();
    if (!frame.resolve(options->linkPath)) {
        return;
    }
    const std::string words = WdcMetaCallFrame::shown(frame.key()) + " in bucket " +
                              WdcMetaCallFrame::shown(frame.bucket()) + " to targetPath " +
                              WdcMetaCallFrame::shown(targetKey) + " in targetBucket " +
                              WdcMetaCallFrame::shown(targetBucket);
    frame.begin("Create symlink " + words);
    if (frame.refuseUnlessKvy("CreateSymlink")) {
        return;
    }
    // A link object can only name a key of its own bucket: a link across buckets would
    // silently point at another object.
    if (!sameBucketName(frame.bucket(), targetBucket)) {
        const std::string message = "symlink linkBucket and targetBucket should be same, linkBucket: " +
                                    WdcMetaCallFrame::shown(frame.bucket()) +
                                    ", targetBucket: " + WdcMetaCallFrame::shown(targetBucket);
        frame.handle()->setObjectStatus(
            std::make_shared<WdcObjectStatus>(4131, std::make_shared<std::string>(message)));
        return;
    }
    // Both ends need a key: the link is itself an object stored under its key, and the target is
    // recorded as a key, so an empty one would name nothing.
    if (isRootKey(frame.key()) || isRootKey(targetKey)) {
        frame.handle()->setError(WdoCode::InvalidPath, "symlink path and target should not be the bucket root");
        return;
    }
    auto put = frame.make<WdcKvyPutSymlinkCall>();
    put->setBucket(frame.bucket());
    put->setObject(frame.key());
    put->setTarget(targetKey);
    // An existing object (a file, a marker or another link) is never replaced by a link.
    put->setForbidOverwrite(true);
    if (!frame.run(*put, "Create symlink")) {
        return;
    }
    result = true;
    frame.succeed("Successfully Create symlink " + words);
}

void WdcGetLinkTargetCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options || !frame.resolve(options->path)) {
        return;
    }
    frame.begin("GetLinkTarget " + frame.keyInBucket());
    if (frame.refuseUnlessKvy("GetLinkTarget")) {
        return;
    }
    auto get = frame.make<WdcKvyGetSymlinkCall>();
    get->setBucket(frame.bucket());
    get->setObject(frame.key());
    if (!frame.run(*get, "GetLinkTarget")) {
        return;
    }
    // The conditional yields a shared pointer by value, and the const reference keeps it alive to
    // the end of the function. A missing response becomes a null target, which the next test
    // refuses.
    const auto& target = get->getResponse() ? get->getResponse()->getTarget() : nullptr;
    if (isRootKey(target)) {
        frame.handle()->setError(WdoCode::InvalidArgument, "symlink target is empty");
        return;
    }
    // The link's own URL (user info already dropped) with the target's key as its path.
    auto url = std::make_shared<WdcUrl>(*frame.url());
    // The stored target is a bare key, so the leading slash is added here: "a/b" becomes the path
    // "/a/b". Scheme and bucket stay those of the link.
    url->setPath(std::make_shared<std::string>("/" + *target));
    // The text was copied along with the link's URL, so it is rewritten from the new path;
    // otherwise it would not follow the change.
    url->text = url->toString();
    result = url->toString();
    frame.succeed("Successfully GetLinkTarget " + frame.keyInBucket());
}
