#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlocksCommand.h"

WfsRestoreBlocksCommand::WfsRestoreBlocksCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlocksCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlocksCommand::getParams() { return makeWordList({"-tqrUri", "-days", "-restoreDays"}); }

std::shared_ptr<WfsStatus> WfsRestoreBlocksCommand::doRun() { return notBuiltYet("restoreBlocks"); }
