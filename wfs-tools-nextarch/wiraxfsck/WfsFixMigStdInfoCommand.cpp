#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigStdInfoCommand.h"

#include <iostream>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsFixMigStdInfoCall.h"
#include "wirax-base/core/WcomSecretMask.h"

WfsFixMigStdInfoCommand::WfsFixMigStdInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigStdInfoCommand::doRun() {
    auto path = getParam("-path");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    std::shared_ptr<WfsStoreSystem> store;
    auto status = initFileSystem(path, store);
    if (!status->ok()) return status;
    status = fixMigStdInfo(store, path);
    if (!status->ok()) return status;
    // The path as typed, but never a credential it carries.
    std::cout << "Fsck on " << shownWord(WcomSecretMask::maskUrlSecrets(*path)) << " succeeded." << std::endl;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsFixMigStdInfoCommand::fixMigStdInfo(const Store& store, const Path& path) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    WfsFixMigStdInfoCall call(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(CanonicalizePath(path));
    call.execute(ctx);
    return ctx->getWfsStatus();
}
