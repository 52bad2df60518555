#include "wfs-tools-nextarch/wiraxfsck/WfsFixStoragePolicyCommand.h"

WfsFixStoragePolicyCommand::WfsFixStoragePolicyCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsFixStoragePolicyCommand::getOptions() { return makeWordList({"-recursively"}); }

std::shared_ptr<WfsCommandBase::WordList> WfsFixStoragePolicyCommand::getParams() { return makeWordList({"-path", "-policy", "-restoreDays"}); }

std::shared_ptr<WfsStatus> WfsFixStoragePolicyCommand::doRun() { return notBuiltYet("fixStoragePolicy"); }
