#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigFileInfoCommand.h"

#include <iostream>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsFixMigFileInfoCall.h"
#include "wirax-base/core/WcomSecretMask.h"

WfsFixMigFileInfoCommand::WfsFixMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigFileInfoCommand::doRun() {
    auto path = getParam("-path");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    std::shared_ptr<WfsStoreSystem> store;
    auto status = initFileSystem(path, store);
    if (!status->ok()) return status;
    status = fixMigFileInfo(store, path);
    if (!status->ok()) return status;
    // The path as typed, but never a credential it carries.
    std::cout << "Fsck on " << shownWord(WcomSecretMask::maskUrlSecrets(*path)) << " succeeded." << std::endl;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsFixMigFileInfoCommand::fixMigFileInfo(const Store& store, const Path& path) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    WfsFixMigFileInfoCall call(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(CanonicalizePath(path));
    call.execute(ctx);
    return ctx->getWfsStatus();
}
