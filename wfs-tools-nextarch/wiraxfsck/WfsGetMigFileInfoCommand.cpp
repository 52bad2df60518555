/*
 * Queries the migration info of one path and prints it. doRun checks the argument, starts the
 * store, runs the query and only then prints, returning the first failing status, so a failed
 * query leaves no success line.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsGetMigFileInfoCommand.h"

#include "wfs-tools-nextarch/common/WfsCommandOutput.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoFileStatus.h"

WfsGetMigFileInfoCommand::WfsGetMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsGetMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsGetMigFileInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsGetMigFileInfoCommand::doRun() {
    auto path = getParam("-path");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    std::shared_ptr<WfsStoreSystem> store;
    auto status = initFileSystem(path, store);
    if (!status->ok()) return status;
    std::shared_ptr<WdoFileStatus> info;
    status = getMigFileInfo(store, path, info);
    if (!status->ok()) return status;
    // The path as typed, but never a credential it carries.
    if (!WfsCommandOutput::printLine("Get info on " + escapeControls(WcomSecretMask::maskUrlSecrets(*path)) +
                                     " succeeded.")) {
        return WfsCommandOutput::failure();
    }
    // A successful query may still leave the record null; the run then ends OK with just the line
    // above.
    if (info) {
        // The service's fields bounded, the path the record names whole; one line either way.
        WdoFileStatus shown = *info;
        // Copying the record copies only its pointers, so each field gets a new string instead of
        // an edit in place, which would also change info. Null fields stay null.
        for (auto* field : {&shown.fileId, &shown.owner, &shown.group, &shown.backendLocation}) {
            if (*field) *field = std::make_shared<std::string>(serviceText(**field));
        }
        if (!WfsCommandOutput::printLine(escapeControls("Info: " + shown.toString()))) {
            return WfsCommandOutput::failure();
        }
    }
    return WfsStatus::OK();
}
