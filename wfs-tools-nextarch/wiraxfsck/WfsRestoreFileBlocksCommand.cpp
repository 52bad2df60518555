#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreFileBlocksCommand.h"

WfsRestoreFileBlocksCommand::WfsRestoreFileBlocksCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreFileBlocksCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreFileBlocksCommand::getParams() { return makeWordList({"-tqrUri", "-restoreDays"}); }

std::shared_ptr<WfsStatus> WfsRestoreFileBlocksCommand::doRun() { return notBuiltYet("restoreFileBlocks"); }
