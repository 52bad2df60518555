/*
 * Creates a symbolic link whose link path and target lie in the same bucket. The link is the
 * frame's own path, and the target is resolved separately through resolveOther. Once their buckets
 * agree, run calls the lambda with the link path to send.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsCreateSymlinkCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateSymlinkInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoPath.h"
#include "wirax-store/core/WdoStatus.h"

void WfsCreateSymlinkCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->linkPath : nullptr)) {
        return;
    }
    auto targetUrl = frame.resolveOther(options->targetPath);
    if (!targetUrl) {
        return;
    }
    auto& handle = frame.handle();
    const auto targetPath = targetUrl->getPath();
    const auto& targetBucket = targetUrl->bucket;
    const auto& linkBucket = frame.bucket();
    // The request carries paths without their buckets, so a target in another bucket would be
    // taken for the same path in the link's bucket. A missing bucket on either side is a mismatch
    // too: link in b1 with target in b2, or with a target that has none, both end here.
    if (!targetBucket || !linkBucket || *targetBucket != *linkBucket) {
        handle->setError(
            WdoCode::InvalidArgument,
            std::make_shared<std::string>("symlink target in bucket " + WfsMetaCallFrame::shown(targetBucket) +
                                          " but link in bucket " + WfsMetaCallFrame::shown(linkBucket)));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return;
    }
    const bool createParent = options->createParent;
    // The flag is used twice and both uses must agree: here it picks how run resolves links, and
    // below it goes into the request.
    const auto mode = createParent ? RESOLVE_SYMLINK_CREATE_PARENT : RESOLVE_SYMLINK_CREATE;
    frame.run(result, mode, [&](const std::shared_ptr<std::string>& link) {
        const auto where = WfsMetaCallFrame::shown(link) + " in linkBucket " + WfsMetaCallFrame::shown(linkBucket) +
                           " to targetPath " + WfsMetaCallFrame::shown(targetPath) + " in targetBucket " +
                           WfsMetaCallFrame::shown(targetBucket);
        auto inner = frame.make<WfsCreateSymlinkInnerCall>();
        // The target is fixed before run starts and is sent as it was resolved from the options;
        // only the link path comes from run.
        inner->setTarget(targetPath);
        inner->setLink(link);
        inner->setCreateParent(createParent);
        if (!frame.send("CreateSymlink linkPath " + where + " createParent " + std::to_string(createParent), *inner,
                        frame.failedOn("create symlink", link))) {
            return false;
        }
        frame.succeed("Successfully create symlink " + where);
        return true;
    });
}
