/*
 * Binds the shared fix routine to WfsFixMigFileInfoCall: doRun passes runMigInfoFix a callback,
 * and the callback reaches runMigInfoFixCall through fixMigFileInfo. The callback captures `this`,
 * so it must not be used after the command is gone.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigFileInfoCommand.h"

#include "wfs-client-nextarch/core/meta/call/WfsFixMigFileInfoCall.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsMigInfoFixSteps.h"

WfsFixMigFileInfoCommand::WfsFixMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigFileInfoCommand::doRun() {
    return runMigInfoFix(*this, [this](const Store& store, const Path& path) { return fixMigFileInfo(store, path); });
}

std::shared_ptr<WfsStatus> WfsFixMigFileInfoCommand::fixMigFileInfo(const Store& store, const Path& path) {
    return runMigInfoFixCall<WfsFixMigFileInfoCall>(store, path);
}
