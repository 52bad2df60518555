#pragma once

#include <memory>
#include <string>

#include "wfs-tools-nextarch/common/WfsCommandBase.h"

// "-restoreBlock": restores the archived objects of one block.
class WfsRestoreBlockCommand : public WfsCommandBase {
public:
    WfsRestoreBlockCommand();

    std::shared_ptr<WordList> getOptions() override;
    std::shared_ptr<WordList> getParams() override;
    std::shared_ptr<WfsStatus> doRun() override;
};
