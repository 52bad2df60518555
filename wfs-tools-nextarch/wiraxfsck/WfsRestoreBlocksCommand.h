#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-restoreBlocks": restores the blocks listed in the storage-management task queue.
class WfsRestoreBlocksCommand : public WfsCommandBase {
public:
    WfsRestoreBlocksCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
