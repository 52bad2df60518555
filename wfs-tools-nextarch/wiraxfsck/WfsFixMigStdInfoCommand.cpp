/*
 * Runs the shared fix routine with WfsFixMigStdInfoCall as its request type. doRun gives
 * runMigInfoFix the command and a callback into fixMigStdInfo; since that callback holds a bare
 * `this`, the command has to outlive it.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigStdInfoCommand.h"

#include "wfs-client-nextarch/core/meta/call/WfsFixMigStdInfoCall.h"
#include "wfs-tools-nextarch/wiraxfsck/WfsMigInfoFixSteps.h"

WfsFixMigStdInfoCommand::WfsFixMigStdInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigStdInfoCommand::doRun() {
    return runMigInfoFix(*this, [this](const Store& store, const Path& path) { return fixMigStdInfo(store, path); });
}

std::shared_ptr<WfsStatus> WfsFixMigStdInfoCommand::fixMigStdInfo(const Store& store, const Path& path) {
    return runMigInfoFixCall<WfsFixMigStdInfoCall>(store, path);
}
