#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-tools-nextarch/common/WfsCommandBase.h"
#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wirax-base/core/WcomSecretMask.h"

// What the two migration-info fixers share: one walk call of the namespace calls for the
// canonical path, in a fresh handle context, whose final status is the result.
template <class FixCall>
std::shared_ptr<WfsStatus> runMigInfoFixCall(const WfsCommandBase::Store& store, const WfsCommandBase::Path& path) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    FixCall call(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(WfsCommandBase::CanonicalizePath(path));
    call.execute(ctx);
    return ctx->getWfsStatus();
}

// A fixer's run: "-path" checked, the store started, the fix run, and on success one line
// naming the path as typed (never a credential it carries).
template <class Fix>
std::shared_ptr<WfsStatus> runMigInfoFix(WfsCommandBase& command, Fix&& fix) {
    auto path = command.getParam("-path");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    std::shared_ptr<WfsStoreSystem> store;
    auto status = command.initFileSystem(path, store);
    if (!status->ok()) return status;
    status = fix(store, path);
    if (!status->ok()) return status;
    if (!WfsCommandOutput::printLine(
            "Fsck on " + WfsCommandBase::escapeControls(WcomSecretMask::maskUrlSecrets(*path)) + " succeeded.")) {
        return WfsCommandOutput::failure();
    }
    return WfsStatus::OK();
}
