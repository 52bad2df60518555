#include "wfs-tools-nextarch/wiraxfsck/WfsCreateMigFileInfoCommand.h"

WfsCreateMigFileInfoCommand::WfsCreateMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsCreateMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsCreateMigFileInfoCommand::getParams() { return makeWordList({"-path", "-policy", "-state"}); }

std::shared_ptr<WfsStatus> WfsCreateMigFileInfoCommand::doRun() { return notBuiltYet("createMigFileInfo"); }
