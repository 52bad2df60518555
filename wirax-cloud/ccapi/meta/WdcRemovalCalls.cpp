/*
 * Deletes a path by passing the record's flags to the inner path deletion. The frame resolves the
 * path and applies the option map first, then the inner call runs on the frame's handle, and the
 * result becomes true only after that run succeeds.
 */
#include <memory>
#include <string>

#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/ccapi/meta/WdcRemoveCall.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/meta/call/WdcDeletePathCall.h"

namespace {

const char* removalFlag(bool value) { return value ? "1" : "0"; }

}  // namespace

void WdcRemoveCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    result = false;
    WdcMetaCallFrame frame(ctx, options);
    // The option map must be applied before the flags are read: it can replace ignoreHidden,
    // withVersions and quiet, and both the log words and the inner call take their values from the
    // record afterwards.
    if (!frame.ok() || !options || !frame.resolve(options->path) || !frame.readOptions(*options)) {
        return;
    }
    const std::string flags = std::string(" recursive ") + removalFlag(options->recursive) + " ignoreHidden " +
                              removalFlag(options->ignoreHidden);
    frame.begin("Delete path " + frame.keyInBucket() + flags + " withVersions " + removalFlag(options->withVersions) +
                " quiet " + removalFlag(options->quiet) + " listType " + std::to_string(frame.listType()));
    auto inner = frame.make<WdcDeletePathCall>();
    inner->setBucket(frame.bucket());
    inner->setPath(frame.key());
    inner->setDeleteWithVersions(options->withVersions);
    inner->setRecursive(options->recursive);
    inner->setQuiet(options->quiet);
    inner->setListType(frame.listType());
    inner->setIgnoreHidden(options->ignoreHidden);
    if (!frame.run(*inner, "delete path")) {
        return;
    }
    result = true;
    frame.succeed("Successfully delete path " + WdcMetaCallFrame::shown(frame.key()) + flags);
}
