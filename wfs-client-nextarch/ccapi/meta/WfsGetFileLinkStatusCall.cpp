/*
 * Fetches the status of a path, taking a link in the last component as the entry itself. The flow
 * is that of the other single-path calls: check the frame, resolve the path, then let run call a
 * body that sends the request and converts the answer to the store-layer form. What sets it apart
 * is the resolve mode given to run.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileLinkStatusCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileLinkInfoCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileStatus.h"

void WfsGetFileLinkStatusCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    const bool versions = options->versions;
    const bool lsExtend = options->extended;
    const auto bucket = WfsMetaCallFrame::shown(frame.bucket());
    // Only links in the parent directories are followed. Full resolution would replace the link by
    // its target and report the target's status.
    frame.run(result, RESOLVE_SYMLINK_PARENT, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoFileStatus> converted;
        const auto where = WfsMetaCallFrame::shown(p) + " from bucket " + bucket;
        auto inner = frame.make<WfsGetFileLinkInfoCall>();
        inner->setPath(p);
        if (!frame.send("GetFileLinkStatus " + where + " versions " + std::to_string(versions) + " lsExtend " +
                            std::to_string(lsExtend),
                        *inner,
                        "Failed to GetFileLinkStatus " + WfsMetaCallFrame::shown(p) + " files from bucket " + bucket)) {
            return converted;
        }
        auto response = inner->getResponse();
        // A missing response and a response without a status both become null and go on to the
        // conversion.
        auto status = response ? response->getFileStatus() : nullptr;
        // This must happen before the conversion, which works from the status object as it stands
        // here.
        if (status && (!status->getPath() || status->getPath()->empty())) {
            // The answer names no entry: it is the path the caller asked for.
            status->setPath(frame.path());
        }
        converted = WfsUtil::convertWfsFileStatus(frame.url(), status);
        // With no converted status there is nothing to describe: the success message is left out
        // and null is returned.
        if (converted) {
            frame.succeed("Successfully GetFileLinkStatus " + where + " modifyTime " +
                          std::to_string(converted->mtime) + " size " + std::to_string(converted->size) + " type " +
                          std::to_string(converted->type));
        }
        return converted;
    });
}
