#include "wfs-tools-nextarch/wiraxfsck/WfsFixMigStdInfoCommand.h"

WfsFixMigStdInfoCommand::WfsFixMigStdInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixMigStdInfoCommand::getParams() { return makeWordList({"-path"}); }

std::shared_ptr<WfsStatus> WfsFixMigStdInfoCommand::doRun() { return notBuiltYet("fixMigStdInfo"); }
