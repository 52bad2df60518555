#include "wfs-tools-nextarch/wiraxfsck/WfsRestoreBlockCommand.h"

WfsRestoreBlockCommand::WfsRestoreBlockCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlockCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsRestoreBlockCommand::getParams() { return makeWordList({"-tqrUri", "-block", "-restoreDays"}); }

std::shared_ptr<WfsStatus> WfsRestoreBlockCommand::doRun() { return notBuiltYet("restoreBlock"); }
