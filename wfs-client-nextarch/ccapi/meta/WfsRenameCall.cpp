/*
 * Moves a path within one bucket, trying both paths as given first. Only if that attempt ends in
 * UnresolvedPath are the symbolic links of both paths resolved and a second, last request sent.
 * The retry is written out here instead of going through the frame's run, as source and
 * destination each need their own resolve mode.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsRenameCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsRenameInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoPath.h"

void WfsRenameCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->srcPath : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    // The frame itself holds the source, so the destination comes back as a separate URL.
    auto dstUrl = frame.resolveOther(options->dstPath);
    if (!dstUrl) {
        return;
    }
    const auto& srcBucket = frame.bucket();
    const auto& dstBucket = dstUrl->bucket;
    // A missing bucket on either side counts as a mismatch, and it is tested first so that no null
    // pointer is dereferenced.
    if (!srcBucket || !dstBucket || *srcBucket != *dstBucket) {
        // Only paths are sent: across buckets the move would happen inside the source's bucket.
        handle->setError(WdoCode::InvalidPath,
                         std::make_shared<std::string>("rename across buckets: " + WfsMetaCallFrame::shown(srcBucket) +
                                                       " to " + WfsMetaCallFrame::shown(dstBucket)));
        LOG(WARNING) << WfsMetaCallFrame::shown(handle->getErrMsg());
        return;
    }
    const auto tail = [&](const std::shared_ptr<std::string>& src, const std::shared_ptr<std::string>& dst) {
        return WfsMetaCallFrame::shown(src) + " in srcBucket " + WfsMetaCallFrame::shown(srcBucket) + " to dstPath " +
               WfsMetaCallFrame::shown(dst) + " in dstBucket " + WfsMetaCallFrame::shown(dstBucket);
    };
    // One attempt. It returns false both when sending fails and when the answer is false, so the
    // retry below goes by the handle's status and not by result.
    const auto body = [&](const std::shared_ptr<std::string>& src, const std::shared_ptr<std::string>& dst) {
        auto inner = frame.make<WfsRenameInnerCall>();
        inner->setSrcPath(src);
        inner->setDstPath(dst);
        const auto where = tail(src, dst);
        if (!frame.send("Rename srcPath " + where, *inner, "Failed rename " + where)) {
            return false;
        }
        const bool renamed = inner->getResult();
        frame.succeed("Successfully rename " + where + " result " + std::to_string(renamed));
        return renamed;
    };
    const auto src = frame.path();
    const auto dst = dstUrl->getPath();
    result = body(src, dst);
    // Success and errors of other kinds stop here with the first attempt's result.
    if (handle->getStatus()->code != WdoCode::UnresolvedPath) {
        return;
    }
    // The source keeps its last component (a link is moved itself); the destination may not exist yet.
    handle->clear();
    // The status was cleared first so that isOk below speaks of this resolution and not of the
    // first attempt.
    auto realSrc = frame.context()->resolveSymlink(handle, src, options, RESOLVE_SYMLINK_PARENT);
    if (!handle->isOk()) {
        return;
    }
    auto realDst = frame.context()->resolveSymlink(handle, dst, options, RESOLVE_SYMLINK_CREATE);
    if (!handle->isOk()) {
        return;
    }
    // Nothing follows this attempt: if it ends in UnresolvedPath again, there is no third one.
    result = body(realSrc, realDst);
}
