#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-restoreFileBlocks": restores the archived block objects of one file.
class WfsRestoreFileBlocksCommand : public WfsCommandBase {
public:
    WfsRestoreFileBlocksCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
