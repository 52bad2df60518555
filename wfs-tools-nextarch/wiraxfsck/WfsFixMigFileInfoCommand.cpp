#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigFileInfoCommand.h"

WfsFixMigFileInfoCommand::WfsFixMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigFileInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigFileInfoCommand::doRun() { return notBuiltYet("fixMigFileInfo"); }
