#include "wfs-tools-nextarch/wiraxfsck/WfsClearSnapshotCommand.h"

WfsClearSnapshotCommand::WfsClearSnapshotCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsClearSnapshotCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsClearSnapshotCommand::getParams() { return makeWordList({"-tqrUri"}); }

std::shared_ptr<WfsStatus> WfsClearSnapshotCommand::doRun() { return notBuiltYet("clearSnapshot"); }
