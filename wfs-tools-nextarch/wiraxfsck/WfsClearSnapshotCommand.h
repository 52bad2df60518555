#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-clearSnapshot": clears the snapshots under a path.
class WfsClearSnapshotCommand : public WfsCommandBase {
public:
    WfsClearSnapshotCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
