#include "wfs-tools-nextarch/wiraxfsck/WfsGetMigFileInfoCommand.h"

WfsGetMigFileInfoCommand::WfsGetMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsGetMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsGetMigFileInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsGetMigFileInfoCommand::doRun() { return notBuiltYet("getMigFileInfo"); }
